// SPDX-License-Identifier: BSD-2-Clause
// Finding the C library. The declarations name KOVRANDAPI.dll, which Windows
// loads as it is. Elsewhere the name maps to libkovrandapi.so.1: on .NET
// (Core) through a DllImport resolver, set through reflection because
// netstandard2.0 does not have NativeLibrary; on Mono through the dllmap of
// Kovrand.dll.config. A file chosen with KovrandLibrary.Load or the
// KOVRAND_LIBRARY variable (the virtual edition, say) is loaded first by its
// path; the later load by name then finds it, as the loaders match a loaded
// module by its module name (Windows) or SONAME (Linux).
using System;
using System.Reflection;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace Kovrand.Native
{
    internal static class LibraryLoader
    {
        internal const string LibraryVariable = "KOVRAND_LIBRARY";
        internal const string LinuxName = "libkovrandapi.so.1";

        private static readonly object s_lock = new object();
        private static bool s_bReady;
        private static string s_strChosen;
        private static KovrandLibraryNotFoundException s_failure;

        internal static bool IsWindows
        {
            get { return Environment.OSVersion.Platform == PlatformID.Win32NT; }
        }

        /// <summary>The file the library is loaded from: the chosen path, or
        /// the library's own name for the system loader to find.</summary>
        internal static string Path
        {
            get { return s_strChosen ?? (IsWindows ? NativeMethods.LibraryName : LinuxName); }
        }

        internal static void Choose(string strPath)
        {
            lock (s_lock) {
                if (s_bReady && s_strChosen != strPath)
                    throw new InvalidOperationException(
                        "the kovrand library is already loaded from " + Path + "; choose its file before the first call");
                s_strChosen = strPath;
            }
        }

        internal static void EnsureReady()
        {
            lock (s_lock) {
                if (s_failure != null)
                    throw s_failure;
                if (s_bReady)
                    return;
                try {
                    Prepare();
                } catch (KovrandLibraryNotFoundException error) {
                    // Loading is tried once a process; every later call says why it failed.
                    s_failure = error;
                    throw;
                }
            }
        }

        private static void Prepare()
        {
            if (s_strChosen == null) {
                string strVariable = Environment.GetEnvironmentVariable(LibraryVariable);
                if (!string.IsNullOrEmpty(strVariable))
                    s_strChosen = strVariable;
            }
            if (s_strChosen != null && !System.IO.File.Exists(s_strChosen))
                throw new KovrandLibraryNotFoundException(s_strChosen + " (named as the kovrand library) is not a file");
            if (!SetResolver() && s_strChosen != null)
                Preload(s_strChosen);
            s_bReady = true;
            CheckVersion();
        }

        // The first call: a library that is missing, or is not this one, is
        // reported here rather than at some later call. Mono binds the exports
        // a method calls when it compiles the method: this one is compiled
        // after the preload.
        [MethodImpl(MethodImplOptions.NoInlining)]
        private static void CheckVersion()
        {
            uint dwVersion;
            try {
                dwVersion = NativeMethods.kovr_GetLibVersion();
            } catch (DllNotFoundException error) {
                throw new KovrandLibraryNotFoundException("cannot load the kovrand library " + Path + ": " +
                                                          error.Message + " (set " + LibraryVariable +
                                                          " to the library's path)");
            } catch (EntryPointNotFoundException) {
                throw new KovrandLibraryNotFoundException(Path + " is not a kovrand library");
            }
            if (dwVersion >> 24 != 1)
                throw new KovrandLibraryNotFoundException(string.Format(
                    "{0} has interface version {1}.{2}; this binding needs 1.x", Path, dwVersion >> 24,
                    (dwVersion >> 16) & 0xFF));
        }

        // ------------------------------------------------------- .NET (Core)

        private static Type NativeLibraryType()
        {
            return Type.GetType("System.Runtime.InteropServices.NativeLibrary", false);
        }

        private static bool SetResolver()
        {
            // Mono has the type but goes by its dllmap.
            Type native = NativeLibraryType();
            if (native == null || Type.GetType("Mono.Runtime", false) != null)
                return false;
            Type resolver = Type.GetType("System.Runtime.InteropServices.DllImportResolver", false);
            MethodInfo set = native.GetMethod("SetDllImportResolver");
            if (resolver == null || set == null)
                return false;
            Delegate callback = Delegate.CreateDelegate(resolver, typeof(LibraryLoader).GetMethod(
                "Resolve", BindingFlags.NonPublic | BindingFlags.Static));
            set.Invoke(null, new object[] { typeof(LibraryLoader).Assembly, callback });
            return true;
        }

        private static IntPtr Resolve(string strName, Assembly assembly, DllImportSearchPath? searchPath)
        {
            if (strName != NativeMethods.LibraryName || (IsWindows && s_strChosen == null))
                return IntPtr.Zero;
            try {
                if (s_strChosen != null)
                    return (IntPtr)NativeLibraryType().GetMethod("Load", new[] { typeof(string) })
                        .Invoke(null, new object[] { s_strChosen });
                // The package's runtimes/<rid>/native/ folder first, then the loader's path.
                MethodInfo load = NativeLibraryType().GetMethod(
                    "Load", new[] { typeof(string), typeof(Assembly), typeof(DllImportSearchPath?) });
                return (IntPtr)load.Invoke(null, new object[] { LinuxName, assembly, searchPath });
            } catch (TargetInvocationException error) {
                throw new KovrandLibraryNotFoundException("cannot load the kovrand library " + Path + ": " +
                                                          error.InnerException.Message);
            }
        }

        // ------------------------------------------ Mono, .NET Framework

        [DllImport("libdl.so.2", EntryPoint = "dlopen")]
        private static extern IntPtr DlOpen(string strFile, int iMode);
        [DllImport("libdl.so.2", EntryPoint = "dlerror")]
        private static extern IntPtr DlError();
        [DllImport("kernel32.dll", EntryPoint = "LoadLibraryW", CharSet = CharSet.Unicode, SetLastError = true)]
        private static extern IntPtr LoadLibrary(string strFile);

        private const int RtldNow = 2;

        private static void Preload(string strPath)
        {
            string strFull = System.IO.Path.GetFullPath(strPath);
            if (IsWindows) {
                if (LoadLibrary(strFull) == IntPtr.Zero)
                    throw new KovrandLibraryNotFoundException("cannot load the kovrand library " + strFull +
                                                              ": Windows error " + Marshal.GetLastWin32Error());
                return;
            }
            if (DlOpen(strFull, RtldNow) == IntPtr.Zero)
                throw new KovrandLibraryNotFoundException("cannot load the kovrand library " + strFull + ": " +
                                                          Marshal.PtrToStringAnsi(DlError()));
        }
    }
}
