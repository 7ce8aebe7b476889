// SPDX-License-Identifier: BSD-2-Clause
// Opening with no token held in this process.
using System;
using NUnit.Framework;

namespace Kovrand.Tests
{
    [TestFixture]
    public class OpeningTests
    {
        public static readonly object[] s_aOpenErrors = {
            new object[] { (TestDelegate)(() => Token.Open("00000000FFFFFFFF")), typeof(KovrandNotFoundException), "no token with serial" },
            new object[] { (TestDelegate)(() => Token.Open(3)), typeof(KovrandNotFoundException), "no token at index 3" },
            new object[] { (TestDelegate)(() => Token.Open(32)), typeof(ArgumentOutOfRangeException), "index" },
            new object[] { (TestDelegate)(() => Token.Open("12345")), typeof(ArgumentException), "16 hexadecimal digits" },
            new object[] { (TestDelegate)(() => Token.Open("0123456789ABCDEG")), typeof(ArgumentException), "16 hexadecimal digits" },
            new object[] { (TestDelegate)(() => Token.Open((string)null)), typeof(ArgumentNullException), "serial" },
        };

        [TestCaseSource("s_aOpenErrors")]
        public void OpenErrorsNameWhatWasWrong(TestDelegate open, Type expected, string strText)
        {
            Exception error = Assert.Catch(open);
            Assert.That(error, Is.InstanceOf(expected));
            StringAssert.Contains(strText, error.Message);
        }


        [Test]
        public void ALibraryThatIsMissingOrNoneIsNamed()
        {
            string strMissing = Rig.Folder + "/none/libkovrandapi.so.1";
            string[] missing = Rig.RunWith(strMissing, "SecondOpener.exe", "0123456789ABCDEF", "", Rig.Images["b"]);
            StringAssert.Contains("KovrandLibraryNotFoundException: " + strMissing + " (named as the kovrand library) is not a file",
                                  missing[1]);
            string strNotLibrary = typeof(Rig).Assembly.Location;
            string[] none = Rig.RunWith(strNotLibrary, "SecondOpener.exe", "0123456789ABCDEF", "", Rig.Images["b"]);
            StringAssert.Contains("KovrandLibraryNotFoundException: cannot load the kovrand library", none[1]);
            Assert.That(none[0], Is.EqualTo("0"), none[2]);
        }
    }
}
