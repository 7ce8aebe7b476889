// SPDX-License-Identifier: BSD-2-Clause
// PINs, randomness, token key slots, the token's keyed hash and cipher.
using System;
using Kovrand.Native;

namespace Kovrand
{
    public sealed partial class Token
    {
        /// <summary>Token key slots are numbered 0 to this.</summary>
        public const int LastKeySlot = 23;
        /// <summary>The most a message for the token's keyed hash holds.</summary>
        public const int MaxTokenMessage = 55;

        private const uint StatusRefused = 4;

        /// <summary>Presents the PIN of level 1 or 2. <see cref="KovrandRefusedException"/>
        /// when the token refuses it (a wrong PIN, a blocked level, or no PIN set).</summary>
        public void Verify(int level, Secret pin)
        {
            Checks.Range(level, "level", 1, 2);
            using (Enter())
            using (SecretBuffer buffer = pin.Pin("pin", false)) {
                uint dwStatus = NativeMethods.kovr_Verify(Context, level - 1, buffer.Pointer, buffer.Length);
                if (dwStatus == StatusRefused)
                    throw new KovrandRefusedException(4, "the level-" + level + " PIN was refused (a wrong PIN, " +
                                                         "a blocked level, or no PIN set)");
                Checks.Status(dwStatus, "cannot present the level-" + level + " PIN");
            }
        }

        /// <summary>Sets the PIN of level 1 or 2. The token takes a new PIN while
        /// the security state is that level: give <paramref name="current"/> to
        /// present the level's PIN first, or verify it before. <paramref
        /// name="usingLevel2"/> sets a forgotten or blocked level-1 PIN with the
        /// level-2 PIN (<paramref name="current"/> is then the level-2 PIN).</summary>
        public void ChangePin(int level, Secret newPin, Secret current = default(Secret), bool usingLevel2 = false)
        {
            Checks.Range(level, "level", 1, 2);
            if (usingLevel2 && level != 1)
                throw new ArgumentException("usingLevel2 sets the level-1 PIN", "usingLevel2");
            using (Enter()) {
                if (!current.IsNull)
                    Verify(usingLevel2 ? 2 : level, current);
                int iType = level == 2 ? 2 : (usingLevel2 ? 1 : 0);
                using (SecretBuffer buffer = newPin.Pin("newPin", false))
                    Checks.Status(NativeMethods.kovr_ChangeCode(Context, iType, buffer.Pointer, buffer.Length),
                                  "the token refused the new level-" + level + " PIN");
            }
        }

        /// <summary>Resets the token's security state to 0.</summary>
        public void ResetSecurity()
        {
            using (Enter())
                Checks.Status(NativeMethods.kovr_ResetSecurityState(Context, 0), "cannot reset the security state");
        }

        /// <summary>The token's security state: 0, or the level of the PIN presented.</summary>
        public int SecurityState
        {
            get { return GetProperty(Constants.PropTokenStatus, 15)[4]; }
        }

        // ------------------------------------------------ randomness

        /// <summary><paramref name="count"/> random bytes from the token.</summary>
        public byte[] Random(int count)
        {
            Checks.Range(count, "count", 0, 1 << 24);
            var ab = new byte[count];
            Random(ab, 0, count);
            return ab;
        }

        /// <summary>Mixes <paramref name="count"/> random bytes of the token into
        /// <paramref name="buffer"/> from <paramref name="index"/> on (XOR: a
        /// buffer of zeros receives the token's bytes).</summary>
        public unsafe void Random(byte[] buffer, int index, int count)
        {
            Checks.Slice(buffer, index, count, "buffer");
            fixed (byte* p = buffer)
                RandomInto((IntPtr)(p + index), count);
        }

#if KOVRAND_SPAN
        /// <summary>Mixes random bytes of the token into <paramref name="buffer"/>.</summary>
        public unsafe void Random(Span<byte> buffer)
        {
            fixed (byte* p = &System.Runtime.InteropServices.MemoryMarshal.GetReference(buffer))
                RandomInto((IntPtr)p, buffer.Length);
        }
#endif

        private void RandomInto(IntPtr p, int iCount)
        {
            using (Enter())
                if (iCount > 0)
                    Checks.Status(NativeMethods.kovr_GenRandom(Context, 0, p, (uint)iCount),
                                  "cannot get random bytes from the token");
        }

        // ------------------------------------------------ key slots

        /// <summary>Installs a key of 16 characters in a free token key slot (0..23).</summary>
        public void InstallKey(int slot, Secret key, int attr1 = 0, int attr2 = 0)
        {
            Checks.Range(slot, "slot", 0, LastKeySlot);
            Checks.Range(attr1, "attr1", 0, 3);
            Checks.Range(attr2, "attr2", 0, 3);
            using (Enter())
            using (SecretBuffer buffer = key.Pin("key", true)) {
                if (buffer.Length != KeyFile.KeySize)
                    throw new ArgumentException("a key to install is exactly 16 characters", "key");
                Checks.Status(NativeMethods.kovr_TEA_KeyMgr(Context, Constants.KeyMgrInstall, (uint)attr1, (uint)attr2,
                                                            (uint)slot, buffer.Pointer),
                              "cannot install a key in slot " + slot);
            }
        }

        /// <summary>Replaces the key of a used slot with 16 bytes.</summary>
        public void ChangeKey(int slot, byte[] key)
        {
            Checks.Range(slot, "slot", 0, LastKeySlot);
            Checks.NotNull(key, "key");
            using (Enter())
            using (SecretBuffer buffer = ((Secret)key).Pin("key", false)) {
                if (buffer.Length != KeyFile.KeySize)
                    throw new ArgumentException("a replacement key is exactly 16 bytes", "key");
                Checks.Status(NativeMethods.kovr_TEA_KeyMgr(Context, Constants.KeyMgrChange, 0, 0, (uint)slot,
                                                            buffer.Pointer),
                              "cannot change the key in slot " + slot);
            }
        }

        /// <summary>Deletes the key of a used slot.</summary>
        public void DeleteKey(int slot)
        {
            Checks.Range(slot, "slot", 0, LastKeySlot);
            using (Enter())
                Checks.Status(NativeMethods.kovr_TEA_KeyMgr(Context, Constants.KeyMgrDelete, 0, 0, (uint)slot,
                                                            IntPtr.Zero),
                              "cannot delete the key in slot " + slot);
        }

        // ---------------------------------------- keyed hash and cipher

        internal static void CheckMessage(byte[] abMessage)
        {
            Checks.NotNull(abMessage, "message");
            if (abMessage.Length > MaxTokenMessage)
                throw new ArgumentException("the token hashes messages of at most 55 bytes (this one has " +
                                            abMessage.Length + ")", "message");
        }

        /// <summary>The token's HMAC-MD5 of <paramref name="message"/> (at most 55
        /// bytes) with the key whose inner and outer states key files <paramref
        /// name="firstId"/> and <paramref name="secondId"/> of the current directory
        /// hold (see <see cref="StoreHmacKey"/>).</summary>
        public unsafe byte[] Hmac(int firstId, int secondId, byte[] message)
        {
            byte bFirst = Checks.Id(firstId, "firstId"), bSecond = Checks.Id(secondId, "secondId");
            CheckMessage(message);
            var abDigest = new byte[16];
            using (Enter()) {
                fixed (byte* pMessage = Checks.Pinnable(message), pDigest = abDigest)
                    Checks.Status(NativeMethods.kovr_MD5_HMAC(Context, bFirst, bSecond, (IntPtr)pMessage,
                                                              (uint)message.Length, (IntPtr)pDigest),
                                  string.Format("the token cannot compute the HMAC with key files 0x{0:X2} and 0x{1:X2}",
                                                bFirst, bSecond));
                CloseFile();
            }
            return abDigest;
        }

        /// <summary>Stores an HMAC key as its inner and outer MD5 states in two key
        /// files of the current directory (made when missing), so that <see
        /// cref="Hmac"/> computes that key's HMAC-MD5. The key itself never reaches
        /// the token; the states are zeroed in memory afterwards.</summary>
        public KeyFile[] StoreHmacKey(int firstId, int secondId, Secret key)
        {
            Checks.Id(firstId, "firstId");
            Checks.Id(secondId, "secondId");
            if (firstId == secondId)
                throw new ArgumentException("the inner and outer states need two different key files", "secondId");
            using (Enter()) {
                TokenDirectory here = CurrentDirectory;
                var files = new KeyFile[2];
                int[] aiIds = { firstId, secondId };
                for (int i = 0; i < 2; i++) {
                    TokenFile found;
                    try {
                        found = here.File(aiIds[i]);
                    } catch (KovrandNotFoundException) {
                        found = here.CreateKeyFile(aiIds[i]);
                    }
                    files[i] = found as KeyFile;
                    if (files[i] == null)
                        throw new ArgumentException("file 0x" + aiIds[i].ToString("X2") + " is not a key file");
                }
                using (SecretBuffer buffer = key.Pin("key", false))
                using (var inner = new SecretBuffer(KeyFile.KeySize))
                using (var outer = new SecretBuffer(KeyFile.KeySize))
                using (var digest = new SecretBuffer(16)) {
                    HostCrypto.Hmac(buffer, new byte[0], inner.Bytes, outer.Bytes, digest.Bytes);
                    files[0].StoreKey(inner);
                    files[1].StoreKey(outer);
                }
                return files;
            }
        }

        /// <summary>The cipher with the token's key in <paramref name="slot"/>: the
        /// plaintext's uppercase hexadecimal ciphertext. Needs a security state of
        /// at least 1; the host never sees the key.</summary>
        public string TeaEncrypt(int slot, byte[] plaintext)
        {
            Checks.NotNull(plaintext, "plaintext");
            using (Enter())
                return Cipher.Encrypt(TokenCipher(slot, Constants.TeaEncrypt), plaintext);
        }

        /// <summary>The plaintext of a ciphertext of <see cref="TeaEncrypt"/> with
        /// the token's key in <paramref name="slot"/>.</summary>
        public byte[] TeaDecrypt(int slot, string ciphertext)
        {
            Checks.NotNull(ciphertext, "ciphertext");
            using (Enter())
                return Cipher.Decrypt(TokenCipher(slot, Constants.TeaDecrypt), ciphertext);
        }

        private Cipher.Call TokenCipher(int iSlot, int iDirection)
        {
            Checks.Range(iSlot, "slot", 0, LastKeySlot);
            return (IntPtr pIn, ref int iInLen, IntPtr pOut, ref uint dwOutLen) =>
                NativeMethods.kovr_TEA(Context, iDirection, (uint)iSlot, pIn, ref iInLen, pOut, ref dwOutLen);
        }
    }
}
