// SPDX-License-Identifier: BSD-2-Clause
// The declarations of this binding against the C header and the .def file:
// a changed export, record, constant or status row fails here.
using System;
using System.Collections.Generic;
using System.IO;
using System.Linq;
using System.Reflection;
using System.Runtime.InteropServices;
using System.Text.RegularExpressions;
using Kovrand.Native;
using NUnit.Framework;

namespace Kovrand.Tests
{
    [TestFixture]
    public class DeclarationTests
    {
        private static string Header
        {
            get { return File.ReadAllText(Path.Combine(Rig.Repository, "include", "kovrandapi.h")); }
        }

        /// <summary>Each export of the header: name to (result, argument kinds),
        /// a kind being u32, i32 or ptr.</summary>
        private static Dictionary<string, string[]> HeaderExports()
        {
            var map = new Dictionary<string, string[]>();
            var prototype = new Regex(@"^KOVR_API ([^\n]+?)\s*KOVR_CALL\s+(\w+)\s*\(([^)]*)\);", RegexOptions.Multiline);
            foreach (Match match in prototype.Matches(Header)) {
                var kinds = new List<string> { CKind(match.Groups[1].Value) };
                string strArguments = Regex.Replace(match.Groups[3].Value, @"\s+", " ").Trim();
                if (strArguments != "void")
                    foreach (string strArgument in strArguments.Split(','))
                        kinds.Add(CKind(Regex.Replace(strArgument.Trim(), @"\w+$", "")));
                map[match.Groups[2].Value] = kinds.ToArray();
            }
            return map;
        }

        private static string CKind(string strType)
        {
            string strClean = strType.Trim();
            if (strClean.Contains("*") || strClean == "KOVR_CONTEXT")
                return "ptr";
            switch (strClean) {
            case "KOVR_STATUS":
            case "uint32_t":
                return "u32";
            case "int32_t":
                return "i32";
            }
            throw new AssertionException("a type the test does not know: " + strClean);
        }

        private static string ManagedKind(Type type)
        {
            if (type == typeof(uint))
                return "u32";
            if (type == typeof(int))
                return "i32";
            if (type == typeof(IntPtr) || type.IsByRef || type.IsArray || typeof(SafeHandle).IsAssignableFrom(type))
                return "ptr";
            throw new AssertionException("a managed type that is no C argument: " + type);
        }

        private static Dictionary<string, MethodInfo> Declarations()
        {
            return typeof(NativeMethods).GetMethods(BindingFlags.Static | BindingFlags.NonPublic)
                .Where(method => method.GetCustomAttributes(typeof(DllImportAttribute), false).Length > 0)
                .ToDictionary(method => method.Name);
        }

        [Test]
        public void EveryExportIsDeclaredWithTheHeadersWidths()
        {
            Dictionary<string, string[]> header = HeaderExports();
            Dictionary<string, MethodInfo> declared = Declarations();
            Assert.That(header.Count, Is.EqualTo(31));
            Assert.That(declared.Keys, Is.EquivalentTo(header.Keys));
            foreach (KeyValuePair<string, string[]> export in header) {
                MethodInfo method = declared[export.Key];
                var kinds = new List<string> { ManagedKind(method.ReturnType) };
                kinds.AddRange(method.GetParameters().Select(parameter => ManagedKind(parameter.ParameterType)));
                Assert.That(kinds, Is.EqualTo(export.Value), export.Key);
                var import = (DllImportAttribute)method.GetCustomAttributes(typeof(DllImportAttribute), false)[0];
                Assert.That(import.Value, Is.EqualTo("KOVRANDAPI.dll"), export.Key);
                Assert.That(import.CallingConvention, Is.EqualTo(CallingConvention.Winapi), export.Key);
            }
        }

        [Test]
        public void TheDefFileListsTheSameExportsWithTheirStdcallSizes()
        {
            string strDef = File.ReadAllText(Path.Combine(Rig.Repository, "src", "api", "kovrandapi.def"));
            var exports = new Regex(@"^\s+(\w+) = (\w+)@(\d+)\s*$", RegexOptions.Multiline).Matches(strDef)
                .Cast<Match>().ToList();
            Dictionary<string, MethodInfo> declared = Declarations();
            Assert.That(exports.Select(match => match.Groups[1].Value), Is.EquivalentTo(declared.Keys));
            foreach (Match match in exports) {
                Assert.That(match.Groups[2].Value, Is.EqualTo(match.Groups[1].Value));
                // Every argument is 4 bytes on 32-bit Windows.
                Assert.That(int.Parse(match.Groups[3].Value), Is.EqualTo(4 * declared[match.Groups[1].Value].GetParameters().Length),
                            match.Groups[1].Value);
            }
        }

        /// <summary>The fields of a packed record of the header with their offsets.</summary>
        private static Dictionary<string, int> HeaderOffsets(string strRecord)
        {
            Match body = new Regex(@"typedef struct " + strRecord + @" \{(.*?)\} " + strRecord + ";", RegexOptions.Singleline)
                .Match(Header);
            Assert.That(body.Success, strRecord);
            var offsets = new Dictionary<string, int>();
            int iOffset = 0;
            foreach (Match field in new Regex(@"uint(8|16)_t (\w+)(?:\[(\d+)\])?;").Matches(body.Groups[1].Value)) {
                offsets[field.Groups[2].Value] = iOffset;
                int iCount = field.Groups[3].Success ? int.Parse(field.Groups[3].Value) : 1;
                iOffset += iCount * int.Parse(field.Groups[1].Value) / 8;
            }
            offsets["(size)"] = iOffset;
            return offsets;
        }

        [Test]
        public void TheRecordsHaveTheHeadersLayout()
        {
            Dictionary<string, int> offsets = HeaderOffsets("FILE_INFO");
            Assert.That(Marshal.SizeOf(typeof(FILE_INFO)), Is.EqualTo(offsets["(size)"]));
            Assert.That(offsets["(size)"], Is.EqualTo(44));
            foreach (FieldInfo field in typeof(FILE_INFO).GetFields())
                Assert.That((int)Marshal.OffsetOf(typeof(FILE_INFO), field.Name), Is.EqualTo(offsets[field.Name]), field.Name);
            Assert.That(typeof(TOKEN_INIT_PARAMS).GetFields().Select(field => field.Name),
                        Is.EqualTo(new[] { "szCode1", "szCode2", "iCount1", "iCount2" }));
            Assert.That(Marshal.SizeOf(typeof(TOKEN_INIT_PARAMS)), Is.EqualTo(2 * IntPtr.Size + 8));
        }

        private static Dictionary<string, long> HeaderNumbers()
        {
            var map = new Dictionary<string, long>();
            foreach (Match match in new Regex(@"#define (\w+) (0x[0-9A-F]+|\d+)u?\b").Matches(Header))
                map[match.Groups[1].Value] = Convert.ToInt64(match.Groups[2].Value, match.Groups[2].Value.StartsWith("0x") ? 16 : 10);
            return map;
        }

        [TestCase("FileInfoSize", "KOVR_FILE_INFO_SIZE")]
        [TestCase("DirByGuid", "DIR_BY_GUID")]
        [TestCase("DirAutoId", "DIR_AUTO_ID")]
        [TestCase("OpenReadOnly", "OPEN_READ_ONLY")]
        [TestCase("OpenWriteOnly", "OPEN_WRITE_ONLY")]
        [TestCase("KeyMgrInstall", "KEYMGR_INSTALL")]
        [TestCase("KeyMgrChange", "KEYMGR_CHANGE")]
        [TestCase("KeyMgrDelete", "KEYMGR_DELETE")]
        [TestCase("TeaEncrypt", "KOVR_TEA_ENCRYPT")]
        [TestCase("TeaDecrypt", "KOVR_TEA_DECRYPT")]
        [TestCase("HashHmacMd5", "KOVR_HASH_HMAC_MD5")]
        [TestCase("PropCapacity", "PROP_CAPACITY")]
        [TestCase("PropTokenStatus", "PROP_TOKEN_STATUS")]
        [TestCase("PropDirName", "PROP_DIR_NAME")]
        [TestCase("PropDirGuid", "PROP_DIR_GUID")]
        [TestCase("PropVersion", "KOVR_PROP_VERSION")]
        [TestCase("PropSerial", "PROP_SERIAL")]
        [TestCase("PropFlagOff", "PROP_FLAG_OFF")]
        [TestCase("PropFlagOn", "PROP_FLAG_ON")]
        [TestCase("PropTokenValue", "PROP_TOKEN_VALUE")]
        [TestCase("PropLabel", "PROP_LABEL")]
        [TestCase("PropInitialize", "PROP_INITIALIZE")]
        [TestCase("PropFreeProtected", "PROP_FREE_PROTECTED")]
        [TestCase("PropFreeOpen", "PROP_FREE_OPEN")]
        public void AConstantHasTheHeadersValue(string strConstant, string strDefine)
        {
            object value = typeof(Constants).GetField(strConstant, BindingFlags.Static | BindingFlags.NonPublic).GetValue(null);
            Assert.That(Convert.ToInt64(value), Is.EqualTo(HeaderNumbers()[strDefine]));
        }

        [Test]
        public void TheStatusTableIsTheHeadersRowForRow()
        {
            string strTable = File.ReadAllText(Path.Combine(Rig.Repository, "include", "kovrandapi_status.h"));
            Dictionary<string, long> numbers = HeaderNumbers();
            var rows = new Regex(@"X\((\w+), ""([^""]*)""\)").Matches(strTable).Cast<Match>()
                .Select(match => Status.CodeText((uint)numbers[match.Groups[1].Value]) + " " + match.Groups[1].Value +
                                 ": " + match.Groups[2].Value)
                .ToList();
            Assert.That(rows.Count, Is.GreaterThan(30));
            Assert.That(Status.All.Select(status => status.ToString()), Is.EqualTo(rows));
        }
    }
}
