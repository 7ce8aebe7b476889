// SPDX-License-Identifier: BSD-2-Clause
// Provisioning end to end: a token set up for an application and opened
// again as the application finds it; a second process meeting a token held
// here; the example program doing the same in a process of its own.
using System;
using System.Linq;
using System.Security.Cryptography;
using System.Text;
using NUnit.Framework;

namespace Kovrand.Tests
{
    [TestFixture]
    public class ProvisioningTests
    {
        private static readonly Guid s_app = new Guid("6B29FC40-CA47-1067-B31D-00DD010662DA");
        private static readonly byte[] s_abHmacKey =
            Encoding.ASCII.GetBytes("application hmac key, longer than one MD5 block of sixty-four bytes");
        private const string CipherKey = "Sixteen chars ok";

        [Test]
        public void AProvisionedTokenAnswersAsDotNetAndTheHostLibraryDo()
        {
            string strSerial = Rig.SerialOf("b");
            byte[] abTable = Enumerable.Range(0, 256).Select(i => (byte)i).Concat(new byte[24]).ToArray();
            using (Token token = Rig.Fresh(Token.Open(strSerial))) {
                token.Label = "app token";
                token.Verify(2, Rig.Pin2);
                TokenDirectory app = token.CreateDirectory(name: "app", guid: s_app);
                app.CreateFile(1, 40, readLevel: 1, writeLevel: 2).Write(Encoding.ASCII.GetBytes("settings: 1"));
                app.CreateFile(2, 280).Write(abTable);
                app.ChangeTo();
                token.StoreHmacKey(3, 4, s_abHmacKey);
                token.InstallKey(5, CipherKey);
            }

            using (Token token = Token.Open(strSerial)) {
                Assert.That(token.Label, Is.EqualTo("app token"));
                TokenDirectory app = token.ChangeDirectory(s_app);
                Assert.That(app, Is.EqualTo(token.Directory("app")));
                Assert.That(app.Files().Select(f => f.GetType().Name + " " + f.Id + " " + f.Size),
                            Is.EqualTo(new[] { "TokenFile 1 40", "TokenFile 2 280", "KeyFile 3 16", "KeyFile 4 16" }));
                Assert.That(app.File(2).Read(), Is.EqualTo(abTable));
                Assert.Throws<KovrandRefusedException>(() => app.File(1).Read());
                token.Verify(1, Rig.Pin1);
                Assert.That(app.File(1).Read(0, 11), Is.EqualTo(Encoding.ASCII.GetBytes("settings: 1")));
                using (var hmac = new HMACMD5(s_abHmacKey))
                    foreach (byte[] abMessage in new[] { new byte[0], Encoding.ASCII.GetBytes("challenge"), new byte[55] })
                        Assert.That(token.Hmac(3, 4, abMessage), Is.EqualTo(hmac.ComputeHash(abMessage)));
                byte[] abPlain = Encoding.ASCII.GetBytes("a secret the application keeps");
                string strCipher = token.TeaEncrypt(5, abPlain);
                Assert.That(strCipher, Is.EqualTo(HostCrypto.TeaEncrypt(CipherKey, abPlain)));
                Assert.That(HostCrypto.TeaDecrypt(CipherKey, strCipher), Is.EqualTo(abPlain));
                token.DeleteKey(5);
            }
        }

        [TestCase(true, "error 21 KOVR_E_IN_USE")]
        [TestCase(false, "opened ")]
        public void ASecondProcessMeetsAHeldToken(bool bHeld, string strExpected)
        {
            string strSerial = Rig.SerialOf("b");
            Token token = Token.Open(strSerial);
            if (!bHeld)
                token.Dispose();
            string[] result;
            try {
                result = Rig.Run("SecondOpener.exe", strSerial, "", Rig.Images["b"]);
            } finally {
                token.Dispose();
            }
            Assert.That(result[0], Is.EqualTo("0"), result[2]);
            StringAssert.StartsWith(strExpected, result[1]);
        }

        [Test]
        public void TheExampleProvisionsAToken()
        {
            Rig.SerialOf("c"); // this process has made the image a factory token
            string[] first = Rig.Run("Provision.exe", "--virtual " + Rig.Images["c"] + " --yes",
                                     Rig.Pin1 + "\n" + Rig.Pin2 + "\nkey one\n" + CipherKey + "\n", Rig.Images["c"]);
            Assert.That(first[0], Is.EqualTo("0"), first[2]);
            StringAssert.Contains("\"hmac_checked\": true", first[1]);
            StringAssert.Contains("read back: {\"app\": \"demo\", \"version\": 1}", first[1]);
            // Again: the token initialised before takes its current level-2 PIN.
            string[] again = Rig.Run("Provision.exe", "--virtual " + Rig.Images["c"] + " --yes",
                                     "5555\n66666666\n" + Rig.Pin2 + "\nkey two\n" + CipherKey + "\n", Rig.Images["c"]);
            Assert.That(again[0], Is.EqualTo("0"), again[2]);
            string[] refused = Rig.Run("Provision.exe", "--virtual " + Rig.Images["c"] + " --yes",
                                       Rig.Pin1 + "\n" + Rig.Pin2 + "\nwrong\nk\n" + CipherKey + "\n", Rig.Images["c"]);
            Assert.That(refused[0], Is.EqualTo("1"));
            StringAssert.Contains("level-2 PIN was refused", refused[2]);
        }
    }
}
