// SPDX-License-Identifier: BSD-2-Clause
// An open token end to end on the virtual edition: finding and opening,
// PINs, directories, files, keys, randomness and properties.
using System;
using System.Collections.Generic;
using System.Linq;
using NUnit.Framework;

namespace Kovrand.Tests
{
    [TestFixture]
    public class TokenTests
    {
        private static readonly Guid s_guid = new Guid("6B29FC40-CA47-1067-B31D-00DD010662DA");
        private Token m_token;

        [SetUp]
        public void OpenToken()
        {
            m_token = Rig.OpenFresh();
        }

        [TearDown]
        public void CloseToken()
        {
            m_token.Dispose();
        }

        // -------------------------------------------------- finding and opening

        [Test]
        public void ListShowsEveryImage()
        {
            m_token.Dispose();
            IList<TokenInfo> found = Token.List();
            Assert.That(found.Select(info => info.Index), Is.EqualTo(new[] { 0, 1, 2 }));
            Assert.That(found.Select(info => info.Serial).Distinct().Count(), Is.EqualTo(3));
            Assert.That(found.All(info => info.Serial.Length == 16 && info.Version == "1.00"));
        }

        [Test]
        public void OpenChoosesTheToken()
        {
            m_token.Dispose();
            string strWanted = Rig.SerialOf("b");
            foreach (Func<Token> open in new Func<Token>[] {
                         () => Token.Open(strWanted), () => Token.Open(strWanted.ToLowerInvariant()), () => Token.Open(1) }) {
                Token token = open();
                using (token)
                    Assert.That(token.Serial, Is.EqualTo(strWanted));
                Assert.That(token.IsDisposed);
            }
        }

        [Test]
        public void ATokenHeldHereIsInUseForTheNextOpener()
        {
            var error = Assert.Throws<KovrandInUseException>(() => Token.Open());
            Assert.That(error.Code, Is.EqualTo(21));
        }

        [Test]
        public void ADisposedTokenAndItsObjectsRefuseCalls()
        {
            TokenFile file = m_token.Root.File(0xFE);
            TokenDirectory root = m_token.Root;
            m_token.Dispose();
            m_token.Dispose();
            foreach (TestDelegate call in new TestDelegate[] {
                         () => m_token.Random(4), () => m_token.Verify(1, Rig.Pin1), () => file.Read(),
                         () => root.Entries(), () => { string s = m_token.Label; } }) {
                var error = Assert.Throws<ObjectDisposedException>(call);
                StringAssert.Contains("is closed", error.Message);
            }
        }

        // ----------------------------------------------------------------- PINs

        [Test]
        public void PinsSetTheSecurityState()
        {
            Assert.That(m_token.SecurityState, Is.EqualTo(0));
            m_token.Verify(1, Rig.Pin1);
            Assert.That(m_token.SecurityState, Is.EqualTo(1));
            m_token.Verify(2, System.Text.Encoding.UTF8.GetBytes(Rig.Pin2));
            Assert.That(m_token.SecurityState, Is.EqualTo(2));
            m_token.ResetSecurity();
            Assert.That(m_token.SecurityState, Is.EqualTo(0));
            var error = Assert.Throws<KovrandRefusedException>(() => m_token.Verify(1, "9999"));
            StringAssert.Contains("level-1 PIN was refused", error.Message);
            Assert.Throws<ArgumentOutOfRangeException>(() => m_token.Verify(3, Rig.Pin1));
            Assert.Throws<ArgumentNullException>(() => m_token.Verify(1, (string)null));
        }

        [Test]
        public void ChangePinTakesTheNewPin()
        {
            m_token.ChangePin(1, "4321", current: Rig.Pin1);
            Assert.Throws<KovrandRefusedException>(() => m_token.Verify(1, Rig.Pin1));
            m_token.Verify(1, "4321");
            m_token.ChangePin(1, Rig.Pin1, current: Rig.Pin2, usingLevel2: true);
            m_token.Verify(1, Rig.Pin1);
            Assert.Throws<ArgumentException>(() => m_token.ChangePin(2, "x", usingLevel2: true));
            StringAssert.Contains("level-2 PIN was refused",
                                  Assert.Throws<KovrandRefusedException>(() => m_token.ChangePin(2, "x", current: "wrong")).Message);
        }

        // ---------------------------------------------------------- directories

        [Test]
        public void DirectoriesAreFoundByIdNameAndGuid()
        {
            m_token.Verify(2, Rig.Pin2);
            TokenDirectory app = m_token.CreateDirectory(name: "app", guid: s_guid);
            TokenDirectory plain = m_token.CreateDirectory(0x42);
            Assert.That(plain.Id, Is.EqualTo(0x42));
            Assert.That(m_token.CurrentDirectory.IsRoot);
            Assert.That(m_token.Directory("app"), Is.EqualTo(app));
            Assert.That(m_token.Directory(s_guid), Is.EqualTo(app));
            Assert.That(app.Name, Is.EqualTo("app"));
            Assert.That(app.Guid, Is.EqualTo(s_guid));
            Assert.That(plain.Name, Is.Null);
            Assert.That(plain.Guid, Is.Null);
            Assert.That(m_token.ChangeDirectory(s_guid), Is.EqualTo(app));
            Assert.That(m_token.CurrentDirectory, Is.EqualTo(app));
            Assert.That(m_token.Root.Directories(), Is.EqualTo(new[] { app, plain }).Or.EqualTo(new[] { plain, app }));
            plain.Delete();
            Assert.That(m_token.CurrentDirectory, Is.EqualTo(app));
            Assert.That(Assert.Throws<KovrandNotFoundException>(() => plain.Delete()).Code, Is.EqualTo(9));
            Assert.That(Assert.Throws<KovrandNotFoundException>(() => m_token.Directory(0x42)).Code, Is.EqualTo(9));
            Assert.That(Assert.Throws<KovrandNotFoundException>(() => m_token.Directory("nothing")).Code, Is.EqualTo(9));
            Assert.That(Assert.Throws<KovrandExistsException>(() => m_token.CreateDirectory(app.Id)).Code, Is.EqualTo(15));
            Assert.Throws<ArgumentOutOfRangeException>(() => m_token.CreateDirectory(0));
            Assert.Throws<ArgumentException>(() => m_token.CreateDirectory(name: ""));
            Assert.Throws<InvalidOperationException>(() => m_token.Root.Delete());
        }

        // ---------------------------------------------------------------- files

        [Test]
        public void AFileIsWrittenAndReadBack()
        {
            TokenFile file = m_token.CreateFile(5, 200);
            Assert.That(file.Read(), Is.EqualTo(Enumerable.Repeat((byte)0xFF, 200).ToArray()));
            byte[] abData = Enumerable.Range(0, 200).Select(i => (byte)i).ToArray();
            var calls = new List<int>();
            file.Write(abData, 0, (done, total) => calls.Add(done));
            Assert.That(calls.Last(), Is.EqualTo(200));
            Assert.That(calls.Count, Is.GreaterThan(1));
            Assert.That(m_token.File(5).Read(), Is.EqualTo(abData));
            file.Write(new byte[] { 1, 2, 3 }, 197);
            Assert.That(file.Read(196, 4), Is.EqualTo(new byte[] { 196, 1, 2, 3 }));
            Assert.That(file.Info.Size, Is.EqualTo(200));
            Assert.That(m_token.Entries().OfType<TokenFile>().Select(f => f.Id), Is.EquivalentTo(new[] { 5, 0xFE, 0xFF }));
            file.Delete();
            Assert.That(Assert.Throws<KovrandNotFoundException>(() => m_token.File(5)).Code, Is.EqualTo(10));
            Assert.That(Assert.Throws<KovrandNotFoundException>(() => m_token.DeleteFile(5)).Code, Is.EqualTo(10));
        }

        [Test]
        public void ReadsFillOnlyWhatTheyAreGiven()
        {
            TokenFile file = m_token.CreateFile(6, 20);
            file.Write(Enumerable.Range(1, 20).Select(i => (byte)i).ToArray());
            byte[] abBuffer = Enumerable.Repeat((byte)0xAA, 12).ToArray();
            Assert.That(file.Read(4, abBuffer, 2, 5), Is.EqualTo(5));
            Assert.That(abBuffer, Is.EqualTo(new byte[] { 0xAA, 0xAA, 5, 6, 7, 8, 9, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA }));
            Assert.Throws<ArgumentOutOfRangeException>(() => file.Read(0, abBuffer, 10, 5));
            Assert.Throws<ArgumentOutOfRangeException>(() => file.Read(0, abBuffer, -1, 2));
            Assert.Throws<ArgumentNullException>(() => file.Read(0, null, 0, 0));
#if KOVRAND_SPAN
            var abSpan = new byte[8];
            Assert.That(file.Read(10, new Span<byte>(abSpan, 2, 3)), Is.EqualTo(3));
            Assert.That(abSpan, Is.EqualTo(new byte[] { 0, 0, 11, 12, 13, 0, 0, 0 }));
            file.Write(new ReadOnlySpan<byte>(new byte[] { 9, 9 }), 18);
            Assert.That(file.Read(18, 2), Is.EqualTo(new byte[] { 9, 9 }));
#endif
        }

        [Test]
        public void FileErrorsNameWhatWasWrong()
        {
            TokenFile file = m_token.CreateFile(7, 16);
            Assert.That(Assert.Throws<KovrandInvalidArgumentException>(() => file.Read(10, 10)).Code, Is.EqualTo(19));
            StringAssert.Contains("do not fit in its 16 bytes", Assert.Throws<ArgumentException>(() => file.Write(new byte[17])).Message);
            Assert.Throws<ArgumentNullException>(() => file.Write(null));
            Assert.Throws<ArgumentOutOfRangeException>(() => file.Read(0, 0x10000));
            Assert.That(Assert.Throws<KovrandExistsException>(() => m_token.CreateFile(7, 16)).Code, Is.EqualTo(15));
            Assert.Throws<ArgumentOutOfRangeException>(() => m_token.CreateFile(8, 0));
            Assert.Throws<ArgumentOutOfRangeException>(() => m_token.CreateFile(8, 16, readLevel: 3));
            Assert.Throws<ArgumentOutOfRangeException>(() => m_token.CreateFile(256, 16));
            // A file of level 1 needs that PIN for creation and transfers.
            Assert.Throws<KovrandRefusedException>(() => m_token.CreateFile(8, 16, 1, 1));
            m_token.Verify(1, Rig.Pin1);
            TokenFile kept = m_token.CreateFile(8, 16, 1, 1);
            kept.Write(new byte[] { 7 });
            m_token.ResetSecurity();
            var refused = Assert.Throws<KovrandRefusedException>(() => kept.Read());
            StringAssert.Contains("verify the level-1 PIN first", refused.Message);
            Assert.That(kept.Info.ReadLevel, Is.EqualTo(1));
        }

        // ------------------------------------------------ randomness and keys

        [Test]
        public void RandomBytesComeFromTheToken()
        {
            byte[] abFirst = m_token.Random(32), abSecond = m_token.Random(32);
            Assert.That(abFirst.Length, Is.EqualTo(32));
            Assert.That(abFirst, Is.Not.EqualTo(abSecond));
            Assert.That(m_token.Random(0), Is.Empty);
            var abBuffer = new byte[10];
            m_token.Random(abBuffer, 2, 4);
            Assert.That(abBuffer.Take(2).Concat(abBuffer.Skip(6)), Is.All.EqualTo(0));
            Assert.Throws<ArgumentOutOfRangeException>(() => m_token.Random(abBuffer, 8, 4));
            Assert.Throws<ArgumentOutOfRangeException>(() => m_token.Random(-1));
#if KOVRAND_SPAN
            var abSpan = new byte[10];
            m_token.Random(new Span<byte>(abSpan, 3, 4));
            Assert.That(abSpan.Take(3).Concat(abSpan.Skip(7)), Is.All.EqualTo(0));
#endif
        }

        [Test]
        public void KeySlotsAreInstalledChangedAndDeleted()
        {
            m_token.Verify(2, Rig.Pin2);
            m_token.InstallKey(3, "Sixteen chars ok");
            Assert.That(Assert.Throws<KovrandKeySlotException>(() => m_token.InstallKey(3, "Sixteen chars ok")).Code, Is.EqualTo(32));
            string strCipher = m_token.TeaEncrypt(3, new byte[] { 1, 2, 3 });
            Assert.That(strCipher, Is.EqualTo(HostCrypto.TeaEncrypt("Sixteen chars ok", new byte[] { 1, 2, 3 })));
            Assert.That(m_token.TeaDecrypt(3, strCipher), Is.EqualTo(new byte[] { 1, 2, 3 }));
            m_token.ChangeKey(3, Enumerable.Repeat((byte)0x41, 16).ToArray());
            Assert.That(m_token.TeaEncrypt(3, new byte[] { 1, 2, 3 }),
                        Is.EqualTo(HostCrypto.TeaEncrypt("AAAAAAAAAAAAAAAA", new byte[] { 1, 2, 3 })));
            m_token.DeleteKey(3);
            Assert.That(Assert.Throws<KovrandKeySlotException>(() => m_token.DeleteKey(3)).Code, Is.EqualTo(33));
            Assert.Throws<ArgumentException>(() => m_token.InstallKey(4, "short"));
            Assert.Throws<ArgumentException>(() => m_token.ChangeKey(4, new byte[15]));
            Assert.Throws<ArgumentOutOfRangeException>(() => m_token.InstallKey(24, "Sixteen chars ok"));
        }

        [Test]
        public void KeyFilesHoldKeysThatNeverComeBack()
        {
            m_token.Verify(2, Rig.Pin2);
            KeyFile[] files = m_token.StoreHmacKey(1, 2, "hmac key");
            Assert.That(files.Select(file => file.Info.IsKey), Is.All.True);
            Assert.That(m_token.Hmac(1, 2, new byte[] { 1 }), Is.EqualTo(HostCrypto.HmacMd5("hmac key", new byte[] { 1 })));
            Assert.That(files[0].Hmac(2, new byte[] { 1 }), Is.EqualTo(HostCrypto.HmacMd5("hmac key", new byte[] { 1 })));
            Assert.Throws<KovrandRefusedException>(() => files[0].Read());
            Assert.Throws<KovrandRefusedException>(() => files[0].Read(0, new byte[16], 0, 16));
            Assert.Throws<ArgumentException>(() => files[0].Write(new byte[15]));
            Assert.Throws<ArgumentOutOfRangeException>(() => files[0].Write(new byte[16], 1));
            StringAssert.Contains("at most 55 bytes", Assert.Throws<ArgumentException>(() => m_token.Hmac(1, 2, new byte[56])).Message);
            Assert.That(Assert.Throws<KovrandNotFoundException>(() => m_token.Hmac(1, 9, new byte[1])).Code, Is.EqualTo(10));
            Assert.Throws<ArgumentException>(() => m_token.StoreHmacKey(1, 1, "k"));
        }

        // ----------------------------------------------------------- properties

        [Test]
        public void PropertiesReportAndSet()
        {
            Assert.That(m_token.Capacity, Is.EqualTo(1488));
            FreeSpace before = m_token.FreeSpace;
            Assert.That(before.Total, Is.EqualTo(before.Open + before.Protected));
            m_token.CreateFile(9, 100);
            Assert.That(m_token.FreeSpace.Open, Is.LessThan(before.Open));
            m_token.Verify(2, Rig.Pin2);
            m_token.Label = "label ü";
            Assert.That(m_token.Label, Is.EqualTo("label ü"));
            Assert.Throws<ArgumentException>(() => m_token.Label = new string('x', 33));
            m_token.SetFlag(true);
            m_token.SetFlag(false);
            m_token.SetValue(new byte[8]);
            Assert.Throws<ArgumentException>(() => m_token.SetValue(new byte[7]));
            Assert.That(m_token.GetProperty(0, 4), Is.EqualTo(new byte[] { 3, 0, 0, 0 }));
            Assert.That(Assert.Throws<KovrandInvalidArgumentException>(() => m_token.GetProperty(0, 3)).Code, Is.EqualTo(17));
            Assert.Throws<ArgumentOutOfRangeException>(() => m_token.Initialise(Rig.Pin1, Rig.Pin2, 16));
            Assert.Throws<ArgumentException>(() => m_token.Initialise("1\u00002", Rig.Pin2));
        }
    }
}
