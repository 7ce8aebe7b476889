// SPDX-License-Identifier: BSD-2-Clause
using System;
using System.IO;
using System.Runtime.InteropServices;
using Kovrand.Native;

namespace Kovrand
{
    /// <summary>Which file of the C library a process uses, and the image files of
    /// its virtual edition. Both are chosen before the first call that reaches the
    /// library; without them the library is loaded by its own name
    /// (<c>KOVRANDAPI.dll</c>, <c>libkovrandapi.so.1</c>), or from the file that
    /// the <c>KOVRAND_LIBRARY</c> variable names.</summary>
    public static class KovrandLibrary
    {
        private const string VirtualTokensVariable = "KOVRAND_VIRTUAL_TOKENS";

        /// <summary>Loads the library from <paramref name="path"/> (the virtual
        /// edition, for example) instead of by its name.</summary>
        public static void Load(string path)
        {
            Checks.NotNull(path, "path");
            LibraryLoader.Choose(Path.GetFullPath(path));
            LibraryLoader.EnsureReady();
        }

        /// <summary>The file the library is, or will be, loaded from.</summary>
        public static string LoadedFrom
        {
            get { return LibraryLoader.Path; }
        }

        [DllImport("libc.so.6", EntryPoint = "setenv")]
        private static extern int SetEnv(string strName, string strValue, int iOverwrite);

        /// <summary>Makes the virtual edition show these image files as its tokens
        /// (a missing file is a new factory token). The edition reads the list at
        /// its first look for tokens, so this is called before the first
        /// <see cref="Token.Open()"/> or <see cref="Token.List"/> of the process.</summary>
        public static void UseVirtualTokens(params string[] images)
        {
            Checks.NotNull(images, "images");
            if (images.Length == 0)
                throw new ArgumentException("name at least one image", "images");
            char cSeparator = LibraryLoader.IsWindows ? ';' : ':';
            var astrFull = new string[images.Length];
            for (int i = 0; i < images.Length; i++) {
                if (string.IsNullOrEmpty(images[i]) || images[i].IndexOf(cSeparator) >= 0)
                    throw new ArgumentException("'" + images[i] + "' is not an image path", "images");
                astrFull[i] = Path.GetFullPath(images[i]);
            }
            string strList = string.Join(cSeparator.ToString(), astrFull);
            Environment.SetEnvironmentVariable(VirtualTokensVariable, strList);
            // The library reads the C runtime's environment, which .NET's own
            // copy does not reach on every runtime outside Windows.
            if (!LibraryLoader.IsWindows && SetEnv(VirtualTokensVariable, strList, 1) != 0)
                throw new InvalidOperationException("cannot set " + VirtualTokensVariable);
        }
    }
}
