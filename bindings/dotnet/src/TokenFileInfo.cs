// SPDX-License-Identifier: BSD-2-Clause
using Kovrand.Native;

namespace Kovrand
{
    /// <summary>What a listing entry or file is.</summary>
    public enum FileType
    {
        /// <summary>The root directory.</summary>
        Root = 0,
        /// <summary>A directory under the root.</summary>
        Directory = 1,
        /// <summary>A data file.</summary>
        Data = 2,
        /// <summary>A key file: 16 key bytes held in a token key slot.</summary>
        Key = 4,
    }

    /// <summary>What the token reports about a file (the C <c>FILE_INFO</c> record).
    /// Levels are 0, 1, 2 or <see cref="Never"/>; a key file reports Never for both.</summary>
    public sealed class TokenFileInfo
    {
        /// <summary>The access level that no security state reaches.</summary>
        public const int Never = 7;

        /// <summary>The file id (the directory id for a directory).</summary>
        public int Id { get; private set; }
        /// <summary>What the entry is.</summary>
        public FileType Type { get; private set; }
        /// <summary>The data size in bytes (16 for a key file, 0 for a directory).</summary>
        public int Size { get; private set; }
        /// <summary>The security state needed to read it.</summary>
        public int ReadLevel { get; private set; }
        /// <summary>The security state needed to write it.</summary>
        public int WriteLevel { get; private set; }

        /// <summary>Whether this is a key file.</summary>
        public bool IsKey
        {
            get { return Type == FileType.Key; }
        }

        internal static TokenFileInfo From(FILE_INFO record)
        {
            if (record.bType != 0 && record.bType != 1 && record.bType != 2 && record.bType != 4)
                throw new KovrandRefusedException(4, string.Format("the token reports file 0x{0:X2} with unknown type {1}",
                                                                   record.bId, record.bType));
            return new TokenFileInfo {
                Id = record.bId,
                Type = (FileType)record.bType,
                Size = record.wSize,
                ReadLevel = record.bReadLevel,
                WriteLevel = record.bWriteLevel,
            };
        }

        /// <summary>The entry in one line.</summary>
        public override string ToString()
        {
            return string.Format("{0} 0x{1:X2}, {2} bytes, levels {3}/{4}", Type, Id, Size, ReadLevel, WriteLevel);
        }
    }
}
