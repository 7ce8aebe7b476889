// SPDX-License-Identifier: BSD-2-Clause
// The directories of an open token, and the files of its current directory.
using System;
using System.Collections.Generic;
using System.Text;
using Kovrand.Native;

namespace Kovrand
{
    public sealed partial class Token
    {
        private const uint StatusNoFile = 10;
        private const uint StatusNoNameRecord = 24;

        internal List<TokenFileInfo> Listing()
        {
            var entries = new List<TokenFileInfo>();
            for (uint dwPosition = 0; dwPosition < 256; dwPosition++) {
                var record = new FILE_INFO();
                uint dwStatus = NativeMethods.kovr_Directory(Context, 0, dwPosition, ref record, 0);
                if (dwStatus == StatusNoFile)
                    break;
                Checks.Status(dwStatus, "cannot list the directory");
                entries.Add(TokenFileInfo.From(record));
            }
            return entries;
        }

        /// <summary>The name and GUID recorded for a directory.</summary>
        internal KeyValuePair<string, Guid?> Naming(byte bId)
        {
            var none = new KeyValuePair<string, Guid?>(null, null);
            if (bId == 0)
                return none;
            using (Enter()) {
                return KeepingDir(() => {
                    ChangeDir(bId);
                    var abName = new byte[129];
                    uint dwStatus = GetPropertyInto(Constants.PropDirName, abName, 128);
                    if (dwStatus == StatusNoNameRecord)
                        return none;
                    Checks.Status(dwStatus, "cannot read the name of directory 0x" + bId.ToString("X2"));
                    int iLength = Array.IndexOf(abName, (byte)0);
                    string strName = iLength > 0 ? Encoding.UTF8.GetString(abName, 0, iLength) : null;
                    ChangeDir(bId);
                    var abGuid = new byte[16];
                    Checks.Status(GetPropertyInto(Constants.PropDirGuid, abGuid, 16),
                                  "cannot read the GUID of directory 0x" + bId.ToString("X2"));
                    // Without a GUID record the property reports the name record;
                    // only a GUID record is found by a lookup by GUID.
                    ChangeDir(0);
                    NativeMethods.kovr_ChangeDir(Context, Constants.DirByGuid, 0, abGuid);
                    Guid? guid = CurrentDirId() == bId ? new Guid(abGuid) : (Guid?)null;
                    return new KeyValuePair<string, Guid?>(strName, guid);
                });
            }
        }

        /// <summary>The root directory (id 0).</summary>
        public TokenDirectory Root
        {
            get
            {
                using (Enter())
                    return new TokenDirectory(this, 0);
            }
        }

        /// <summary>The current directory.</summary>
        public TokenDirectory CurrentDirectory
        {
            get
            {
                using (Enter())
                    return new TokenDirectory(this, CurrentDirId());
            }
        }

        /// <summary>The directory with this id (0 is the root); the current
        /// directory does not change. <see cref="KovrandNotFoundException"/>
        /// (code 9) when there is none.</summary>
        public TokenDirectory Directory(int id)
        {
            byte bId = Checks.Id(id, "id");
            using (Enter()) {
                KeepingDir(() => {
                    Checks.Status(NativeMethods.kovr_ChangeDir(Context, 0, bId, null),
                                  "cannot find directory 0x" + bId.ToString("X2"));
                    return 0;
                });
                return new TokenDirectory(this, bId);
            }
        }

        /// <summary>The directory with this name (matched whole).</summary>
        public TokenDirectory Directory(string name)
        {
            Checks.NotNull(name, "name");
            if (name.Length == 0)
                throw new ArgumentException("a directory name is non-empty text", "name");
            return Find(directory => directory.Name == name, "named '" + name + "'");
        }

        /// <summary>The directory with this GUID.</summary>
        public TokenDirectory Directory(Guid guid)
        {
            return Find(directory => directory.Guid == guid, "with GUID " + guid);
        }

        private TokenDirectory Find(Func<TokenDirectory, bool> matches, string strWhat)
        {
            using (Enter()) {
                foreach (TokenDirectory directory in Root.Directories())
                    if (matches(directory))
                        return directory;
                throw new KovrandNotFoundException(9, "cannot find the directory " + strWhat);
            }
        }

        /// <summary>Makes the directory with this id current (0 is the root) and returns it.</summary>
        public TokenDirectory ChangeDirectory(int id)
        {
            using (Enter())
                return Directory(id).ChangeTo();
        }

        /// <summary>Makes the directory with this name current and returns it.</summary>
        public TokenDirectory ChangeDirectory(string name)
        {
            using (Enter())
                return Directory(name).ChangeTo();
        }

        /// <summary>Makes the directory with this GUID current and returns it.</summary>
        public TokenDirectory ChangeDirectory(Guid guid)
        {
            using (Enter())
                return Directory(guid).ChangeTo();
        }

        /// <summary>A new directory under the root with this id (1 to 255; null: one
        /// the library picks) and a name and/or GUID recorded for it. The current
        /// directory does not change.</summary>
        public TokenDirectory CreateDirectory(int? id = null, string name = null, Guid? guid = null)
        {
            var record = new FILE_INFO();
            uint dwFlags = 0;
            if (id == null)
                dwFlags |= Constants.DirAutoId;
            else
                record.bId = (byte)Checks.Range(id.Value, "id", 1, 255);
            byte[] abName = null;
            if (name != null) {
                if (name.Length == 0 || name.IndexOf('\0') >= 0)
                    throw new ArgumentException("a directory name is non-empty text without zero characters", "name");
                byte[] abText = Encoding.UTF8.GetBytes(name);
                abName = new byte[abText.Length + 1];
                Buffer.BlockCopy(abText, 0, abName, 0, abText.Length);
            }
            byte[] abGuid = null;
            if (guid != null) {
                abGuid = guid.Value.ToByteArray();
                dwFlags |= Constants.DirByGuid;
            }
            using (Enter()) {
                KeepingDir(() => {
                    ChangeDir(0);
                    Checks.Status(NativeMethods.kovr_CreateDir(Context, dwFlags, abName, abGuid, ref record,
                                                               Constants.FileInfoSize),
                                  "cannot create the directory");
                    return 0;
                });
                return new TokenDirectory(this, record.bId);
            }
        }

        internal void DeleteDir(byte bId)
        {
            using (Enter()) {
                byte bBefore = CurrentDirId();
                Checks.Status(NativeMethods.kovr_DeleteDir(Context, 0, bId, null),
                              "cannot delete directory 0x" + bId.ToString("X2"));
                // Deletion leaves the root current; the directory that was
                // current stays so unless it was the one deleted.
                if (bBefore != bId)
                    NativeMethods.kovr_ChangeDir(Context, 0, bBefore, null);
            }
        }

        // ------------------------------------ files of the current directory

        /// <summary>The entries of the current directory (see <see cref="TokenDirectory.Entries"/>).</summary>
        public IList<object> Entries()
        {
            return CurrentDirectory.Entries();
        }

        /// <summary>The file with this id in the current directory.</summary>
        public TokenFile File(int id)
        {
            return CurrentDirectory.File(id);
        }

        /// <summary>A new data file in the current directory (see <see cref="TokenDirectory.CreateFile"/>).</summary>
        public TokenFile CreateFile(int id, int size, int readLevel = 0, int writeLevel = 0)
        {
            return CurrentDirectory.CreateFile(id, size, readLevel, writeLevel);
        }

        /// <summary>A new key file in the current directory.</summary>
        public KeyFile CreateKeyFile(int id)
        {
            return CurrentDirectory.CreateKeyFile(id);
        }

        /// <summary>Deletes a file of the current directory.</summary>
        public void DeleteFile(int id)
        {
            CurrentDirectory.DeleteFile(id);
        }
    }
}
