// SPDX-License-Identifier: BSD-2-Clause
// Every buffer that held a PIN, a key or a key's HMAC states is zero once
// the call that used it has returned, whether it succeeded or failed.
using System;
using System.Collections.Generic;
using System.Linq;
using NUnit.Framework;

namespace Kovrand.Tests
{
    [TestFixture]
    public class SecretTests
    {
        private Token m_token;
        private readonly List<byte[]> m_vecSeen = new List<byte[]>();

        [SetUp]
        public void Watch()
        {
            m_token = Rig.OpenFresh();
            SecretBuffer.Created = m_vecSeen.Add;
        }

        [TearDown]
        public void Stop()
        {
            SecretBuffer.Created = null;
            m_token.Dispose();
        }

        private static readonly byte[] s_abKey = Enumerable.Range(0x30, 16).Select(i => (byte)i).ToArray();

        public static readonly object[] s_aCalls = {
            new object[] { "verify", (Action<Token>)(t => t.Verify(1, Rig.Pin1)) },
            new object[] { "verify refused", (Action<Token>)(t => t.Verify(1, "9999")) },
            new object[] { "change a PIN", (Action<Token>)(t => t.ChangePin(1, Rig.Pin1, current: Rig.Pin1)) },
            new object[] { "initialise", (Action<Token>)(t => { t.Verify(2, Rig.Pin2); t.Initialise(Rig.Pin1, Rig.Pin2); }) },
            new object[] { "install a key", (Action<Token>)(t => { t.Verify(2, Rig.Pin2); t.InstallKey(0, "Sixteen chars ok"); }) },
            new object[] { "change a key", (Action<Token>)(t => { t.Verify(2, Rig.Pin2); t.InstallKey(0, "Sixteen chars ok"); t.ChangeKey(0, s_abKey); }) },
            new object[] { "store an HMAC key", (Action<Token>)(t => { t.Verify(2, Rig.Pin2); t.StoreHmacKey(1, 2, "hmac key"); }) },
            new object[] { "write a key file", (Action<Token>)(t => { t.Verify(2, Rig.Pin2); t.CreateKeyFile(3).Write(s_abKey); }) },
            new object[] { "token decrypt", (Action<Token>)(t => { t.Verify(2, Rig.Pin2); t.InstallKey(0, "Sixteen chars ok"); t.TeaDecrypt(0, t.TeaEncrypt(0, s_abKey)); }) },
            new object[] { "host HMAC", (Action<Token>)(t => HostCrypto.HmacMd5(s_abKey, new byte[3])) },
            new object[] { "host cipher", (Action<Token>)(t => HostCrypto.TeaDecrypt("key", HostCrypto.TeaEncrypt("key", s_abKey))) },
            new object[] { "a refused key", (Action<Token>)(t => t.InstallKey(0, "Sixteen chars ok")) },
        };

        [TestCaseSource("s_aCalls")]
        public void SecretBuffersAreZeroAfterTheCall(string strCall, Action<Token> call)
        {
            try {
                call(m_token);
            } catch (KovrandException) {
                // Refusals are part of the table: their buffers are zeroed too.
            }
            Assert.That(m_vecSeen, Is.Not.Empty, strCall + " used no secret buffer");
            foreach (byte[] ab in m_vecSeen)
                Assert.That(ab, Is.All.EqualTo(0), strCall);
        }
    }
}
