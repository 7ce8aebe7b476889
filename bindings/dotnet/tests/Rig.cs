// SPDX-License-Identifier: BSD-2-Clause
// The test rig: the virtual edition named by KOVRAND_LIBRARY (the leg builds
// it), and three virtual token images shared by the run. A process's virtual
// edition shows the images named at its first use, so all of them are named
// up front: a for the fresh token of most tests, b for the provisioning run
// and the second process, c for the example program.
using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.IO;
using NUnit.Framework;

namespace Kovrand.Tests
{
    [SetUpFixture]
    public class Rig
    {
        public const string Pin1 = "1111";
        public const string Pin2 = "22222222";

        public static string Folder;
        public static readonly Dictionary<string, string> Images = new Dictionary<string, string>();
        private static Dictionary<string, string> s_mapSerials;

        public static string Repository
        {
            get { return Environment.GetEnvironmentVariable("KOVRAND_ROOT") ?? "../../.."; }
        }

        public static string Library
        {
            get { return Environment.GetEnvironmentVariable("KOVRAND_LIBRARY"); }
        }

        [SetUp]
        public void Start()
        {
            if (string.IsNullOrEmpty(Library) || !File.Exists(Library))
                throw new InvalidOperationException("KOVRAND_LIBRARY names no virtual edition (" + Library +
                                                    "): scripts/legs/16-dotnet.sh builds it");
            Folder = Path.Combine(Path.GetTempPath(), "kovrand-dotnet-" + Process.GetCurrentProcess().Id);
            Directory.CreateDirectory(Folder);
            foreach (string strName in new[] { "a", "b", "c" })
                Images[strName] = Path.Combine(Folder, strName + ".tok");
            KovrandLibrary.UseVirtualTokens(Images["a"], Images["b"], Images["c"]);
            KovrandLibrary.Load(Library);
        }

        [TearDown]
        public void Stop()
        {
            Directory.Delete(Folder, true);
        }

        public static string SerialOf(string strImage)
        {
            if (s_mapSerials == null) {
                var map = new Dictionary<string, string>();
                IList<TokenInfo> found = Token.List();
                Assert.That(found.Count, Is.EqualTo(3));
                map["a"] = found[0].Serial;
                map["b"] = found[1].Serial;
                map["c"] = found[2].Serial;
                s_mapSerials = map;
            }
            return s_mapSerials[strImage];
        }

        /// <summary>The token initialised with Pin1 and Pin2, its key slots empty
        /// and its security state 0.</summary>
        public static Token Fresh(Token token)
        {
            try {
                token.Initialise(Pin1, Pin2);
            } catch (KovrandRefusedException) {
                token.Verify(2, Pin2);
                token.Initialise(Pin1, Pin2);
            }
            token.Verify(2, Pin2);
            for (int iSlot = 0; iSlot <= Token.LastKeySlot; iSlot++) {
                try {
                    token.DeleteKey(iSlot);
                } catch (KovrandKeySlotException) {
                }
            }
            token.ResetSecurity();
            return token;
        }

        /// <summary>Image a's token, initialised afresh and open.</summary>
        public static Token OpenFresh()
        {
            Token token = Token.Open(SerialOf("a"));
            try {
                return Fresh(token);
            } catch {
                token.Dispose();
                throw;
            }
        }

        /// <summary>Runs a program of this folder on Mono in a process of its own
        /// that sees only these images; returns (exit code, output, errors).</summary>
        public static string[] Run(string strProgram, string strArguments, string strInput, params string[] astrImages)
        {
            return RunWith(Library, strProgram, strArguments, strInput, astrImages);
        }

        /// <summary>As Run, with KOVRAND_LIBRARY naming this file.</summary>
        public static string[] RunWith(string strLibrary, string strProgram, string strArguments, string strInput,
                                       params string[] astrImages)
        {
            string strFolder = Path.GetDirectoryName(typeof(Rig).Assembly.Location);
            var start = new ProcessStartInfo("mono", "\"" + Path.Combine(strFolder, strProgram) + "\" " + strArguments) {
                UseShellExecute = false,
                RedirectStandardInput = true,
                RedirectStandardOutput = true,
                RedirectStandardError = true,
            };
            start.EnvironmentVariables["KOVRAND_VIRTUAL_TOKENS"] = string.Join(":", astrImages);
            start.EnvironmentVariables["KOVRAND_LIBRARY"] = strLibrary;
            using (Process process = Process.Start(start)) {
                process.StandardInput.Write(strInput);
                process.StandardInput.Close();
                string strErrors = "";
                var errors = new System.Threading.Thread(() => strErrors = process.StandardError.ReadToEnd());
                errors.Start();
                string strOutput = process.StandardOutput.ReadToEnd();
                errors.Join();
                if (!process.WaitForExit(120000))
                    process.Kill();
                return new[] { process.ExitCode.ToString(), strOutput, strErrors };
            }
        }
    }
}
