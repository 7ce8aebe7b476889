// SPDX-License-Identifier: BSD-2-Clause
// PINs and keys: given as text or bytes, handed to the library from a pinned
// buffer that is zeroed when the call is over.
using System;
using System.Runtime.InteropServices;
using System.Text;

namespace Kovrand
{
    /// <summary>A PIN or key as the caller has it: a <see cref="string"/> (sent as
    /// UTF-8) or a <see cref="byte"/> array. Both convert implicitly, so methods
    /// that take a Secret take either. The binding copies it into a pinned buffer
    /// for the call and zeroes that buffer afterwards; a caller that zeroes its own
    /// byte array then leaves no copy behind (a string cannot be wiped).</summary>
    public struct Secret
    {
        private readonly string m_str;
        private readonly byte[] m_ab;
        private readonly bool m_bSet;

        private Secret(string str, byte[] ab)
        {
            m_str = str;
            m_ab = ab;
            m_bSet = str != null || ab != null;
        }

        /// <summary>A secret given as text.</summary>
        public static implicit operator Secret(string text)
        {
            return new Secret(text, null);
        }

        /// <summary>A secret given as bytes.</summary>
        public static implicit operator Secret(byte[] bytes)
        {
            return new Secret(null, bytes);
        }

        internal bool IsNull
        {
            get { return !m_bSet; }
        }

        internal bool IsText
        {
            get { return m_str != null; }
        }

        /// <summary>The secret in a new pinned buffer, zero-terminated. <paramref
        /// name="bText"/>: the library takes it as zero-terminated text, so a zero
        /// byte inside is refused.</summary>
        internal SecretBuffer Pin(string strWhat, bool bText)
        {
            if (!m_bSet)
                throw new ArgumentNullException(strWhat, strWhat + " is null");
            SecretBuffer buffer;
            if (m_str != null) {
                buffer = new SecretBuffer(Encoding.UTF8.GetByteCount(m_str));
                Encoding.UTF8.GetBytes(m_str, 0, m_str.Length, buffer.Bytes, 0);
            } else {
                buffer = new SecretBuffer(m_ab.Length);
                Buffer.BlockCopy(m_ab, 0, buffer.Bytes, 0, m_ab.Length);
            }
            if (bText && Array.IndexOf(buffer.Bytes, (byte)0, 0, buffer.Length) >= 0) {
                buffer.Dispose();
                throw new ArgumentException(strWhat + " cannot hold a zero byte", strWhat);
            }
            return buffer;
        }
    }

    /// <summary>Bytes of a secret (or of anything derived from one) in a pinned
    /// array with one zero byte after them; Dispose zeroes and unpins it.</summary>
    internal sealed class SecretBuffer : IDisposable
    {
        /// <summary>Test hook: sees every buffer when it is made, so a test can
        /// check that each one is zero after the call that used it.</summary>
        internal static Action<byte[]> Created = null;

        private GCHandle m_handle;

        internal byte[] Bytes { get; private set; }
        internal int Length { get; private set; }

        internal SecretBuffer(int iLength)
        {
            Length = iLength;
            Bytes = new byte[iLength + 1];
            m_handle = GCHandle.Alloc(Bytes, GCHandleType.Pinned);
            Action<byte[]> hook = Created;
            if (hook != null)
                hook(Bytes);
        }

        internal IntPtr Pointer
        {
            get { return m_handle.AddrOfPinnedObject(); }
        }

        public void Dispose()
        {
            if (!m_handle.IsAllocated)
                return;
            Array.Clear(Bytes, 0, Bytes.Length);
            m_handle.Free();
        }
    }
}
