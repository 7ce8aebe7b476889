// SPDX-License-Identifier: BSD-2-Clause
// A data file of a directory. It remembers its directory: each operation
// enters that directory for the call and puts back the one that was current.
using System;
using Kovrand.Native;

namespace Kovrand
{
    /// <summary>A file of a token directory: <see cref="Read()"/>, <see
    /// cref="Write(byte[], int, Action{int, int})"/>, <see cref="Info"/>, <see
    /// cref="Delete"/>.</summary>
    public class TokenFile
    {
        private const int UnitSize = 16;
        private const int UnitsPerRun = 4;

        internal readonly Token m_token;
        private TokenFileInfo m_info;

        internal TokenFile(Token token, int iDirId, TokenFileInfo info)
        {
            m_token = token;
            DirectoryId = iDirId;
            m_info = info;
        }

        /// <summary>The file id.</summary>
        public int Id
        {
            get { return m_info.Id; }
        }

        /// <summary>The id of the directory the file is in.</summary>
        public int DirectoryId { get; private set; }

        /// <summary>The file's data size in bytes (fixed at creation).</summary>
        public int Size
        {
            get { return m_info.Size; }
        }

        /// <summary>The file's information, read afresh from the token.</summary>
        public TokenFileInfo Info
        {
            get
            {
                return m_token.InDir((byte)DirectoryId, () => {
                    m_info = m_token.FileInfo((byte)Id);
                    m_token.CloseFile();
                    return m_info;
                });
            }
        }

        internal string Hex
        {
            get { return "0x" + Id.ToString("X2"); }
        }

        internal TokenFileInfo OpenFile(uint dwFlags)
        {
            var record = new FILE_INFO();
            Checks.Status(NativeMethods.kovr_OpenFile(m_token.Context, dwFlags, (uint)Id, ref record, Constants.FileInfoSize),
                          "cannot open file " + Hex);
            m_info = TokenFileInfo.From(record);
            return m_info;
        }

        private static string LevelHint(string strWhich, int iLevel)
        {
            return iLevel == 1 || iLevel == 2
                ? string.Format(" (its {0} level is {1}: verify the level-{1} PIN first)", strWhich, iLevel)
                : "";
        }

        // ------------------------------------------------------------ reading

        /// <summary>The whole file.</summary>
        public virtual byte[] Read()
        {
            return ReadFrom(0, -1);
        }

        /// <summary><paramref name="length"/> bytes at <paramref name="offset"/>.
        /// Reading beyond the end throws <see cref="KovrandInvalidArgumentException"/>
        /// (code 19); a file whose read level is above the security state
        /// <see cref="KovrandRefusedException"/>.</summary>
        public byte[] Read(int offset, int length)
        {
            Checks.Range(length, "length", 0, 0xFFFF);
            return ReadFrom(offset, length);
        }

        /// <summary>Reads <paramref name="count"/> bytes at <paramref name="offset"/>
        /// of the file into <paramref name="buffer"/> from <paramref name="index"/> on;
        /// returns the count read.</summary>
        public unsafe int Read(int offset, byte[] buffer, int index, int count)
        {
            Checks.Slice(buffer, index, count, "buffer");
            fixed (byte* p = buffer)
                return ReadInto(offset, (IntPtr)(p + index), count);
        }

#if KOVRAND_SPAN
        /// <summary>Reads <c>destination.Length</c> bytes at <paramref name="offset"/>
        /// into <paramref name="destination"/>; returns the count read.</summary>
        public unsafe int Read(int offset, Span<byte> destination)
        {
            fixed (byte* p = &System.Runtime.InteropServices.MemoryMarshal.GetReference(destination))
                return ReadInto(offset, (IntPtr)p, destination.Length);
        }
#endif

        private byte[] ReadFrom(int iOffset, int iLength)
        {
            Checks.Range(iOffset, "offset", 0, 0xFFFF);
            return m_token.InDir((byte)DirectoryId, () => {
                TokenFileInfo info = OpenFile(Constants.OpenReadOnly);
                m_token.CloseFile();
                if (iLength < 0) {
                    if (iOffset > info.Size)
                        throw KovrandException.For(19, "cannot read file " + Hex);
                    iLength = info.Size - iOffset;
                }
                var ab = new byte[iLength];
                Read(iOffset, ab, 0, iLength);
                return ab;
            });
        }

        internal virtual int ReadInto(int iOffset, IntPtr p, int iCount)
        {
            Checks.Range(iOffset, "offset", 0, 0xFFFF);
            Checks.Range(iCount, "count", 0, 0xFFFF);
            return m_token.InDir((byte)DirectoryId, () => {
                TokenFileInfo info = OpenFile(Constants.OpenReadOnly);
                try {
                    ushort wRead = 0;
                    if (iCount > 0)
                        Checks.Status(NativeMethods.kovr_Read(m_token.Context, 0, (uint)iOffset, p, (uint)iCount, out wRead),
                                      "cannot read file " + Hex + LevelHint("read", info.ReadLevel));
                    return (int)wRead;
                } finally {
                    m_token.CloseFile();
                }
            });
        }

        // ------------------------------------------------------------ writing

        /// <summary>Writes <paramref name="data"/> at <paramref name="offset"/>; the
        /// file's size does not change. The data go in one call of the library,
        /// which rewrites each memory area of the token once. With <paramref
        /// name="progress"/>, they go in pieces of a few units instead and
        /// <c>progress(done, total)</c> is called after each (more rewrites, and a
        /// failure can leave the pieces before it written).</summary>
        public virtual unsafe void Write(byte[] data, int offset = 0, Action<int, int> progress = null)
        {
            Checks.NotNull(data, "data");
            fixed (byte* p = data)
                WriteFrom((IntPtr)p, data.Length, offset, progress);
        }

#if KOVRAND_SPAN
        /// <summary>Writes <paramref name="data"/> at <paramref name="offset"/> (see
        /// <see cref="Write(byte[], int, Action{int, int})"/>).</summary>
        public virtual unsafe void Write(ReadOnlySpan<byte> data, int offset = 0, Action<int, int> progress = null)
        {
            fixed (byte* p = &System.Runtime.InteropServices.MemoryMarshal.GetReference(data))
                WriteFrom((IntPtr)p, data.Length, offset, progress);
        }
#endif

        internal virtual void WriteFrom(IntPtr p, int iCount, int iOffset, Action<int, int> progress)
        {
            Checks.Range(iOffset, "offset", 0, 0xFFFF);
            string strDoing = "cannot write file " + Hex;
            m_token.InDir((byte)DirectoryId, () => {
                TokenFileInfo info = OpenFile(Constants.OpenWriteOnly);
                try {
                    if ((long)iOffset + iCount > info.Size)
                        throw new ArgumentException(string.Format("{0}: {1} bytes at offset {2} do not fit in its {3} bytes",
                                                                  strDoing, iCount, iOffset, info.Size), "data");
                    strDoing += LevelHint("write", info.WriteLevel);
                    if (progress == null) {
                        if (iCount > 0)
                            WritePiece(iOffset, p, iCount, strDoing);
                        return;
                    }
                    int iDone = 0;
                    while (iDone < iCount) {
                        int iEnd = RunEnd(iOffset + iDone, iOffset + iCount) - iOffset;
                        WritePiece(iOffset + iDone, p + iDone, iEnd - iDone, strDoing);
                        iDone = iEnd;
                        progress(iDone, iCount);
                    }
                } finally {
                    m_token.CloseFile();
                }
            });
        }

        // Pieces end on a unit boundary of the file's chain (its data begin 2
        // bytes into the first unit), so no unit is rewritten twice.
        private static int RunEnd(int iStart, int iEnd)
        {
            int iPosition = iStart + 2 + UnitsPerRun * UnitSize;
            return Math.Min(iPosition - iPosition % UnitSize - 2, iEnd);
        }

        internal void WritePiece(int iOffset, IntPtr p, int iCount, string strDoing)
        {
            ushort wWritten;
            Checks.Status(NativeMethods.kovr_Write(m_token.Context, 0, (uint)iOffset, p, (uint)iCount, out wWritten),
                          strDoing);
        }

        /// <summary>Deletes the file (a key file's key goes with it).</summary>
        public void Delete()
        {
            m_token.InDir((byte)DirectoryId, () =>
                Checks.Status(NativeMethods.kovr_DeleteFile(m_token.Context, 0, (uint)Id), "cannot delete file " + Hex));
        }

        /// <summary>Two files are equal when they are the same file of the same token.</summary>
        public override bool Equals(object obj)
        {
            var other = obj as TokenFile;
            return other != null && other.m_token == m_token && other.DirectoryId == DirectoryId && other.Id == Id;
        }

        /// <summary>A hash of the directory and the id.</summary>
        public override int GetHashCode()
        {
            return DirectoryId << 8 | Id;
        }

        /// <summary>The file in one line.</summary>
        public override string ToString()
        {
            return string.Format("{0} {1} in directory 0x{2:X2}, {3} bytes", GetType().Name, Hex, DirectoryId, Size);
        }

        internal static TokenFile Make(Token token, int iDirId, TokenFileInfo info)
        {
            return info.IsKey ? new KeyFile(token, iDirId, info) : new TokenFile(token, iDirId, info);
        }
    }
}
