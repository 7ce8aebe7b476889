// SPDX-License-Identifier: BSD-2-Clause
using System;
using System.Runtime.InteropServices;

namespace Kovrand.Native
{
    /// <summary>A context of the C library. Releasing it deletes the context,
    /// which closes its token first; the marshaller holds a reference across
    /// every call, so a Dispose during a call waits for the call to end.</summary>
    internal sealed class ContextHandle : SafeHandle
    {
        public ContextHandle() : base(IntPtr.Zero, true)
        {
        }

        public override bool IsInvalid
        {
            get { return handle == IntPtr.Zero; }
        }

        protected override bool ReleaseHandle()
        {
            return NativeMethods.kovr_DeleteContext(handle) == 0;
        }
    }
}
