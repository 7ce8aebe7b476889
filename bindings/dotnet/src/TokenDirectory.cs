// SPDX-License-Identifier: BSD-2-Clause
using System;
using System.Collections.Generic;
using Kovrand.Native;

namespace Kovrand
{
    /// <summary>A directory of a token: the root (id 0) or one under it. <see
    /// cref="Name"/> and <see cref="Guid"/> are what the root's name file records
    /// for it (a directory carries one of them, both, or none).</summary>
    public sealed class TokenDirectory
    {
        private readonly Token m_token;

        internal TokenDirectory(Token token, int iId)
        {
            m_token = token;
            Id = iId;
        }

        /// <summary>The directory id: 0 for the root, 1 to 255 under it.</summary>
        public int Id { get; private set; }

        /// <summary>Whether this is the root directory.</summary>
        public bool IsRoot
        {
            get { return Id == 0; }
        }

        /// <summary>The recorded name, or null.</summary>
        public string Name
        {
            get { return m_token.Naming((byte)Id).Key; }
        }

        /// <summary>The recorded GUID, or null.</summary>
        public Guid? Guid
        {
            get { return m_token.Naming((byte)Id).Value; }
        }

        /// <summary>Makes this the token's current directory.</summary>
        public TokenDirectory ChangeTo()
        {
            using (m_token.Enter())
                m_token.ChangeDir((byte)Id);
            return this;
        }

        /// <summary>The entries: in the root its directories, then its files (the
        /// name file 0xFF and the label file 0xFE included); elsewhere its files.
        /// Each is a <see cref="TokenDirectory"/> or a <see cref="TokenFile"/>.</summary>
        public IList<object> Entries()
        {
            return m_token.InDir((byte)Id, () => {
                var entries = new List<object>();
                foreach (TokenFileInfo info in m_token.Listing()) {
                    if (info.Type == FileType.Root)
                        continue;
                    if (info.Type == FileType.Directory)
                        entries.Add(new TokenDirectory(m_token, info.Id));
                    else
                        entries.Add(TokenFile.Make(m_token, Id, info));
                }
                return (IList<object>)entries;
            });
        }

        /// <summary>The data and key files.</summary>
        public IList<TokenFile> Files()
        {
            var files = new List<TokenFile>();
            foreach (object entry in Entries())
                if (entry is TokenFile)
                    files.Add((TokenFile)entry);
            return files;
        }

        /// <summary>The directories under the root (none for any other directory).</summary>
        public IList<TokenDirectory> Directories()
        {
            var directories = new List<TokenDirectory>();
            foreach (object entry in Entries())
                if (entry is TokenDirectory)
                    directories.Add((TokenDirectory)entry);
            return directories;
        }

        /// <summary>The file with this id; <see cref="KovrandNotFoundException"/>
        /// (code 10) when there is none.</summary>
        public TokenFile File(int id)
        {
            byte bId = Checks.Id(id, "id");
            return m_token.InDir((byte)Id, () => {
                TokenFileInfo info = m_token.FileInfo(bId);
                m_token.CloseFile();
                return TokenFile.Make(m_token, Id, info);
            });
        }

        /// <summary>A new data file of <paramref name="size"/> bytes, filled with
        /// 0xFF. Levels are 0 (always), 1 or 2 (that PIN verified); creating a file
        /// needs a security state of at least its higher level. A file with a level
        /// above 0 for both reading and writing lives in the protected pool, any
        /// other in the open pool.</summary>
        public TokenFile CreateFile(int id, int size, int readLevel = 0, int writeLevel = 0)
        {
            var record = new FILE_INFO {
                bId = Checks.Id(id, "id"),
                wSize = (ushort)Checks.Range(size, "size", 1, 0xFFFF),
                bType = (byte)FileType.Data,
                bReadLevel = (byte)Checks.Range(readLevel, "readLevel", 0, 2),
                bWriteLevel = (byte)Checks.Range(writeLevel, "writeLevel", 0, 2),
            };
            return Create(record);
        }

        /// <summary>A new key file (a zero key in a free token key slot).</summary>
        public KeyFile CreateKeyFile(int id)
        {
            var record = new FILE_INFO { bId = Checks.Id(id, "id"), wSize = KeyFile.KeySize, bType = (byte)FileType.Key };
            return (KeyFile)Create(record);
        }

        private TokenFile Create(FILE_INFO record)
        {
            return m_token.InDir((byte)Id, () => {
                Checks.Status(NativeMethods.kovr_CreateFile(m_token.Context, 0, ref record, Constants.FileInfoSize),
                              "cannot create file 0x" + record.bId.ToString("X2"));
                m_token.CloseFile();
                TokenFileInfo info = m_token.FileInfo(record.bId);
                m_token.CloseFile();
                return TokenFile.Make(m_token, Id, info);
            });
        }

        /// <summary>Deletes a file of this directory.</summary>
        public void DeleteFile(int id)
        {
            byte bId = Checks.Id(id, "id");
            m_token.InDir((byte)Id, () =>
                Checks.Status(NativeMethods.kovr_DeleteFile(m_token.Context, 0, bId),
                              "cannot delete file 0x" + bId.ToString("X2")));
        }

        /// <summary>Deletes this directory with its files; the root cannot be deleted.</summary>
        public void Delete()
        {
            if (Id == 0)
                throw new InvalidOperationException("the root cannot be deleted");
            m_token.DeleteDir((byte)Id);
        }

        /// <summary>Two directories are equal when they are the same directory of the same token.</summary>
        public override bool Equals(object obj)
        {
            var other = obj as TokenDirectory;
            return other != null && other.m_token == m_token && other.Id == Id;
        }

        /// <summary>The id.</summary>
        public override int GetHashCode()
        {
            return Id;
        }

        /// <summary>The directory in one line.</summary>
        public override string ToString()
        {
            return Id == 0 ? "root directory" : "directory 0x" + Id.ToString("X2");
        }
    }
}
