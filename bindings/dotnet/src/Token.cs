// SPDX-License-Identifier: BSD-2-Clause
// An open token: its context, its lifetime, the one-thread rule, and the
// directory moves that the other operations are built from.
using System;
using System.Threading;
using Kovrand.Native;

namespace Kovrand
{
    /// <summary>An open token. Made by <see cref="Open()"/>; closed by
    /// <see cref="Dispose"/> (a <c>using</c> block). File operations of the
    /// token itself work in the current directory (<see cref="ChangeDirectory(int)"/>);
    /// those of a <see cref="TokenDirectory"/> in that directory.
    /// A token is used by one thread at a time, as the library's contexts are: a
    /// call from a second thread while one is running throws
    /// <see cref="InvalidOperationException"/>.</summary>
    public sealed partial class Token : IDisposable
    {
        private readonly ContextHandle m_handle;
        private int m_iOwner;
        private int m_iDepth;

        private Token(ContextHandle handle)
        {
            m_handle = handle;
            Serial = "";
            Version = "";
        }

        /// <summary>The serial number: 16 hexadecimal digits.</summary>
        public string Serial { get; private set; }

        /// <summary>The token's version, such as <c>1.00</c>.</summary>
        public string Version { get; private set; }

        /// <summary>False for a token whose file system did not load: it needs
        /// <see cref="Initialise"/>.</summary>
        public bool FileSystemLoaded { get; private set; }

        /// <summary>Whether the token has been closed.</summary>
        public bool IsDisposed
        {
            get { return m_handle.IsClosed; }
        }

        /// <summary>The file of the C library in use.</summary>
        public static string LibraryPath
        {
            get { return LibraryLoader.Path; }
        }

        /// <summary>Closes the token and deletes its context; a second call does
        /// nothing.</summary>
        public void Dispose()
        {
            m_handle.Dispose();
        }

        /// <summary>The token's serial, or that it is closed.</summary>
        public override string ToString()
        {
            return IsDisposed ? "Token (closed)" : "Token " + Serial;
        }

        // ------------------------------------------------ calls and threads

        /// <summary>Marks the token in use by this thread until the scope is
        /// disposed; nested scopes of the same thread are fine.</summary>
        internal Scope Enter()
        {
            if (m_handle.IsClosed)
                throw new ObjectDisposedException("Token", "the token " + Serial + " is closed");
            int iMe = Thread.CurrentThread.ManagedThreadId;
            int iOwner = Interlocked.CompareExchange(ref m_iOwner, iMe, 0);
            if (iOwner != 0 && iOwner != iMe)
                throw new InvalidOperationException(string.Format(
                    "token {0} is in use by thread {1}: a token is used by one thread at a time, " +
                    "and this is thread {2}", Serial, iOwner, iMe));
            m_iDepth++;
            return new Scope(this);
        }

        internal struct Scope : IDisposable
        {
            private readonly Token m_token;

            internal Scope(Token token)
            {
                m_token = token;
            }

            public void Dispose()
            {
                if (--m_token.m_iDepth == 0)
                    Interlocked.Exchange(ref m_token.m_iOwner, 0);
            }
        }

        /// <summary>The context, for a call inside an Enter scope.</summary>
        internal ContextHandle Context
        {
            get
            {
                if (m_handle.IsClosed)
                    throw new ObjectDisposedException("Token", "the token " + Serial + " is closed");
                return m_handle;
            }
        }

        // ------------------------------------------------------ directories

        internal byte CurrentDirId()
        {
            byte bId;
            Checks.Status(NativeMethods.kovr_GetCurrentDir(Context, 0, out bId, 0, 0),
                          "cannot read the current directory");
            return bId;
        }

        internal void ChangeDir(byte bId)
        {
            Checks.Status(NativeMethods.kovr_ChangeDir(Context, 0, bId, null),
                          bId == 0 ? "cannot enter the root" : "cannot enter directory 0x" + bId.ToString("X2"));
        }

        /// <summary>Runs <paramref name="work"/> and puts back the directory that
        /// was current (several operations of the library leave the root current).</summary>
        internal T KeepingDir<T>(Func<T> work)
        {
            byte bBefore = CurrentDirId();
            try {
                return work();
            } finally {
                if (!m_handle.IsClosed)
                    NativeMethods.kovr_ChangeDir(m_handle, 0, bBefore, null);
            }
        }

        internal T InDir<T>(byte bId, Func<T> work)
        {
            using (Enter()) {
                return KeepingDir(() => {
                    ChangeDir(bId);
                    return work();
                });
            }
        }

        internal void InDir(byte bId, Action work)
        {
            InDir(bId, () => {
                work();
                return 0;
            });
        }

        internal void CloseFile()
        {
            NativeMethods.kovr_CloseFile(Context);
        }

        internal TokenFileInfo FileInfo(byte bId)
        {
            var record = new FILE_INFO();
            Checks.Status(NativeMethods.kovr_GetFileInfo(Context, 0, bId, 0, ref record, 0),
                          "cannot report file 0x" + bId.ToString("X2"));
            return TokenFileInfo.From(record);
        }
    }
}
