// SPDX-License-Identifier: BSD-2-Clause
using System;
using NUnit.Framework;

namespace Kovrand.Tests
{
    [TestFixture]
    public class StatusTests
    {
        [TestCase(3u, typeof(KovrandInvalidArgumentException))]
        [TestCase(17u, typeof(KovrandInvalidArgumentException))]
        [TestCase(19u, typeof(KovrandInvalidArgumentException))]
        [TestCase(4u, typeof(KovrandRefusedException))]
        [TestCase(99u, typeof(KovrandRefusedException))]
        [TestCase(0xA0100022u, typeof(KovrandRefusedException))]
        [TestCase(6u, typeof(KovrandNotFoundException))]
        [TestCase(9u, typeof(KovrandNotFoundException))]
        [TestCase(10u, typeof(KovrandNotFoundException))]
        [TestCase(24u, typeof(KovrandNotFoundException))]
        [TestCase(15u, typeof(KovrandExistsException))]
        [TestCase(16u, typeof(KovrandNoRoomException))]
        [TestCase(20u, typeof(KovrandKeySlotException))]
        [TestCase(32u, typeof(KovrandKeySlotException))]
        [TestCase(33u, typeof(KovrandKeySlotException))]
        [TestCase(21u, typeof(KovrandInUseException))]
        [TestCase(8u, typeof(KovrandDeviceException))]
        [TestCase(25u, typeof(KovrandDeviceException))]
        [TestCase(255u, typeof(KovrandDeviceException))]
        [TestCase(0xA0100008u, typeof(KovrandDeviceException))]
        [TestCase(0xA0109999u, typeof(KovrandDeviceException))]
        public void ACodeGetsTheExceptionOfItsFamily(uint dwCode, Type family)
        {
            KovrandException error = KovrandException.For(dwCode, "doing it");
            Assert.That(error.GetType(), Is.EqualTo(family));
            Assert.That(error.Code, Is.EqualTo(dwCode));
            Assert.That(error.Name, Is.EqualTo(Status.Of(dwCode).Name));
            StringAssert.StartsWith("doing it: error ", error.Message);
        }

        [Test]
        public void TheMessageCarriesCodeMeaningAndName()
        {
            Assert.That(KovrandException.For(10, "cannot read file 0x05").Message,
                        Is.EqualTo("cannot read file 0x05: error 10: no such file in the current directory (KOVR_E_NO_FILE)"));
            Assert.That(KovrandException.For(0xA0100008, "").Message,
                        Is.EqualTo("error 0xA0100008: the token's reply could not be read (TOKEN_E_GET_FEATURE)"));
            Status unknown = Status.Of(1234);
            Assert.That(new[] { unknown.Name, unknown.Meaning }, Is.EqualTo(new[] { "unknown", "unknown status" }));
        }
    }
}
