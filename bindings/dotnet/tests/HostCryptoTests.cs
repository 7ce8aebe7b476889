// SPDX-License-Identifier: BSD-2-Clause
// The host cryptography of the C library against .NET's own.
using System;
using System.Security.Cryptography;
using System.Text;
using NUnit.Framework;

namespace Kovrand.Tests
{
    [TestFixture]
    public class HostCryptoTests
    {
        private static readonly byte[][] s_aabMessages = {
            new byte[0], Encoding.ASCII.GetBytes("abc"), new byte[55], new byte[64], new byte[1000],
        };

        [Test]
        public void Md5EqualsDotNets()
        {
            using (MD5 md5 = MD5.Create())
                foreach (byte[] abMessage in s_aabMessages)
                    Assert.That(HostCrypto.Md5(abMessage), Is.EqualTo(md5.ComputeHash(abMessage)));
        }

        [TestCase("k")]
        [TestCase("a key of exactly sixty-four bytes for one whole MD5 block: 64.")]
        [TestCase("a key longer than one MD5 block of sixty-four bytes, hashed first by HMAC")]
        public void HmacMd5EqualsDotNets(string strKey)
        {
            byte[] abKey = Encoding.UTF8.GetBytes(strKey);
            using (var hmac = new HMACMD5(abKey))
                foreach (byte[] abMessage in s_aabMessages) {
                    byte[] abExpected = hmac.ComputeHash(abMessage);
                    Assert.That(HostCrypto.HmacMd5(strKey, abMessage), Is.EqualTo(abExpected));
                    Assert.That(HostCrypto.HmacMd5(abKey, abMessage), Is.EqualTo(abExpected));
                }
        }

        [Test]
        public void TheHmacStatesAreTheKeysMd5ChainingValues()
        {
            HmacStates states = HostCrypto.HmacMd5States("key", new byte[0]);
            Assert.That(states.Inner.Length, Is.EqualTo(16));
            Assert.That(states.Outer, Is.Not.EqualTo(states.Inner));
            Assert.That(HostCrypto.HmacMd5States("key", new byte[0]).Inner, Is.EqualTo(states.Inner));
        }

        [TestCase(1)]
        [TestCase(7)]
        [TestCase(8)]
        [TestCase(100)]
        public void TheCipherGoesThereAndBack(int iLength)
        {
            var abPlain = new byte[iLength];
            for (int i = 0; i < iLength; i++)
                abPlain[i] = (byte)(i * 31 + 200);
            string strCipher = HostCrypto.TeaEncrypt("Sixteen chars ok", abPlain);
            Assert.That(strCipher.Length, Is.EqualTo(2 * ((iLength + 7) / 8 * 8)));
            StringAssert.IsMatch("^[0-9A-F]+$", strCipher);
            Assert.That(HostCrypto.TeaDecrypt("Sixteen chars ok", strCipher.ToLowerInvariant()), Is.EqualTo(abPlain));
            Assert.That(HostCrypto.TeaEncrypt("short", abPlain), Is.Not.EqualTo(strCipher));
        }

        [Test]
        public void TheLibraryVersionIsInterfaceOne()
        {
            Assert.That(HostCrypto.LibraryVersion >> 24, Is.EqualTo(1));
        }

        public static readonly object[] s_aBadCalls = {
            new object[] { "null data", (TestDelegate)(() => HostCrypto.Md5(null)), typeof(ArgumentNullException), "data" },
            new object[] { "null key", (TestDelegate)(() => HostCrypto.HmacMd5((string)null, new byte[1])), typeof(ArgumentNullException), "key" },
            new object[] { "null message", (TestDelegate)(() => HostCrypto.HmacMd5("k", null)), typeof(ArgumentNullException), "message" },
            new object[] { "empty cipher key", (TestDelegate)(() => HostCrypto.TeaEncrypt("", new byte[1])), typeof(ArgumentException), "1 to 16" },
            new object[] { "long cipher key", (TestDelegate)(() => HostCrypto.TeaEncrypt("seventeen chars!!", new byte[1])), typeof(ArgumentException), "1 to 16" },
            new object[] { "zero in a cipher key", (TestDelegate)(() => HostCrypto.TeaEncrypt(new byte[] { 65, 0, 66 }, new byte[1])), typeof(ArgumentException), "zero byte" },
            new object[] { "no hex", (TestDelegate)(() => HostCrypto.TeaDecrypt("key", "ZZ00000000000000")), typeof(ArgumentException), "hexadecimal" },
            new object[] { "empty plaintext", (TestDelegate)(() => HostCrypto.TeaEncrypt("key", new byte[0])), typeof(KovrandInvalidArgumentException), "error 17" },
            new object[] { "odd length", (TestDelegate)(() => HostCrypto.TeaDecrypt("key", "0123")), typeof(KovrandInvalidArgumentException), "error 17" },
        };

        [TestCaseSource("s_aBadCalls")]
        public void BadInputIsNamed(string strCase, TestDelegate call, Type expected, string strText)
        {
            Exception error = Assert.Catch(call, strCase);
            Assert.That(error, Is.InstanceOf(expected), strCase);
            StringAssert.Contains(strText, error.Message, strCase);
        }
    }
}
