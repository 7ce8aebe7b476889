// SPDX-License-Identifier: BSD-2-Clause
// A token is used by one thread at a time: a call from a second thread while
// a call of the first one is running is refused by name, and nothing of the
// running call is disturbed.
using System;
using System.Linq;
using System.Threading;
using NUnit.Framework;

namespace Kovrand.Tests
{
    [TestFixture]
    public class ThreadTests
    {
        [Test]
        public void ASecondThreadDuringACallIsRefused()
        {
            using (Token token = Rig.OpenFresh()) {
                TokenFile file = token.CreateFile(1, 200);
                byte[] abData = Enumerable.Range(0, 200).Select(i => (byte)i).ToArray();
                Exception seen = null;
                // The progress callback runs inside the write, on its thread.
                file.Write(abData, 0, (done, total) => {
                    if (seen != null)
                        return;
                    var other = new Thread(() => {
                        try {
                            token.Random(4);
                            seen = new Exception("no refusal");
                        } catch (Exception error) {
                            seen = error;
                        }
                    });
                    other.Start();
                    other.Join();
                });
                Assert.That(seen, Is.InstanceOf<InvalidOperationException>());
                StringAssert.Contains("one thread at a time", seen.Message);
                Assert.That(file.Read(), Is.EqualTo(abData));

                // One after the other, threads may share the token.
                byte[] abRandom = null;
                var later = new Thread(() => abRandom = token.Random(4));
                later.Start();
                later.Join();
                Assert.That(abRandom.Length, Is.EqualTo(4));
            }
        }

        [Test]
        public void ADisposeFromAnotherThreadEndsTheRunningCallCleanly()
        {
            Token token = Rig.OpenFresh();
            TokenFile file = token.CreateFile(1, 100);
            var error = Assert.Throws<ObjectDisposedException>(() => file.Write(new byte[100], 0, (done, total) => {
                var other = new Thread(token.Dispose);
                other.Start();
                other.Join();
            }));
            StringAssert.Contains("is closed", error.Message);
            Assert.That(token.IsDisposed);
            // The token is free again for the next opener.
            using (Token again = Token.Open(Rig.SerialOf("a")))
                Assert.That(again.File(1).Read().Length, Is.EqualTo(100));
        }
    }
}
