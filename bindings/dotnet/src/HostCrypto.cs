// SPDX-License-Identifier: BSD-2-Clause
using System;
using System.Runtime.CompilerServices;
using Kovrand.Native;

namespace Kovrand
{
    /// <summary>An HMAC-MD5 with the key's inner and outer MD5 states (what two
    /// key files hold for the token's keyed hash).</summary>
    public sealed class HmacStates
    {
        /// <summary>The HMAC-MD5 of the message.</summary>
        public byte[] Digest { get; internal set; }
        /// <summary>The MD5 chaining value after the inner key block.</summary>
        public byte[] Inner { get; internal set; }
        /// <summary>The MD5 chaining value after the outer key block.</summary>
        public byte[] Outer { get; internal set; }
    }

    /// <summary>The C library's host cryptography: MD5, HMAC-MD5 and the
    /// TEA-family cipher. None of it needs a token.</summary>
    public static class HostCrypto
    {
        private const int CipherKeySize = 16;

        /// <summary>The interface version of the C library: the major number in
        /// bits 31..24, the minor in 23..16 (0x01010000 is 1.1).</summary>
        public static uint LibraryVersion
        {
            get
            {
                LibraryLoader.EnsureReady();
                return Version();
            }
        }

        // The calls of the exports are apart from EnsureReady: Mono binds the
        // exports a method calls when it compiles the method.
        [MethodImpl(MethodImplOptions.NoInlining)]
        private static uint Version()
        {
            return NativeMethods.kovr_GetLibVersion();
        }

        /// <summary>The MD5 digest (16 bytes) of <paramref name="data"/>.</summary>
        public static byte[] Md5(byte[] data)
        {
            Checks.NotNull(data, "data");
            LibraryLoader.EnsureReady();
            return Md5Of(data);
        }

        [MethodImpl(MethodImplOptions.NoInlining)]
        private static unsafe byte[] Md5Of(byte[] data)
        {
            var abDigest = new byte[16];
            fixed (byte* pData = Checks.Pinnable(data), pDigest = abDigest)
                if (NativeMethods.MD5_Hash((IntPtr)pData, (uint)data.Length, (IntPtr)pDigest) == IntPtr.Zero)
                    throw new KovrandInvalidArgumentException(17, "MD5_Hash refused its arguments");
            return abDigest;
        }

        /// <summary>The HMAC-MD5 (16 bytes) of <paramref name="message"/> under <paramref name="key"/>.</summary>
        public static byte[] HmacMd5(Secret key, byte[] message)
        {
            return HmacMd5States(key, message).Digest;
        }

        /// <summary>The HMAC-MD5 of <paramref name="message"/> and the key's inner and
        /// outer states.</summary>
        public static HmacStates HmacMd5States(Secret key, byte[] message)
        {
            Checks.NotNull(message, "message");
            LibraryLoader.EnsureReady();
            var states = new HmacStates { Digest = new byte[16], Inner = new byte[16], Outer = new byte[16] };
            using (SecretBuffer buffer = key.Pin("key", false))
                if (!Hmac(buffer, message, states.Inner, states.Outer, states.Digest))
                    throw new KovrandInvalidArgumentException(17, "MD5_HMAC refused its arguments");
            return states;
        }

        [MethodImpl(MethodImplOptions.NoInlining)]
        internal static unsafe bool Hmac(SecretBuffer key, byte[] abMessage, byte[] abInner, byte[] abOuter,
                                         byte[] abDigest)
        {
            fixed (byte* pMessage = Checks.Pinnable(abMessage), pInner = abInner, pOuter = abOuter, pDigest = abDigest)
                return NativeMethods.MD5_HMAC((IntPtr)pMessage, (uint)abMessage.Length, key.Pointer, (uint)key.Length,
                                              (IntPtr)pInner, (IntPtr)pOuter, (IntPtr)pDigest) != IntPtr.Zero;
        }

        /// <summary>The host cipher (ECB, count padding) with a key of 1 to 16
        /// characters: the plaintext's uppercase hexadecimal ciphertext.</summary>
        public static string TeaEncrypt(Secret key, byte[] plaintext)
        {
            Checks.NotNull(plaintext, "plaintext");
            return WithKey(key, Constants.TeaEncrypt, call => Cipher.Encrypt(call, plaintext));
        }

        /// <summary>The plaintext of a ciphertext of <see cref="TeaEncrypt"/>. The
        /// ciphertext carries no length: a plaintext whose length is a multiple of 8
        /// and that ends like padding (v bytes of value v, 1 to 7) comes back shorter.</summary>
        public static byte[] TeaDecrypt(Secret key, string ciphertext)
        {
            Checks.NotNull(ciphertext, "ciphertext");
            return WithKey(key, Constants.TeaDecrypt, call => Cipher.Decrypt(call, ciphertext));
        }

        private static T WithKey<T>(Secret key, int iDirection, Func<Cipher.Call, T> run)
        {
            LibraryLoader.EnsureReady();
            using (SecretBuffer given = key.Pin("key", true)) {
                if (given.Length < 1 || given.Length > CipherKeySize)
                    throw new ArgumentException("a cipher key is 1 to 16 characters", "key");
                // The library takes 16 key bytes; the key text ends at its first zero.
                using (var padded = new SecretBuffer(CipherKeySize)) {
                    Buffer.BlockCopy(given.Bytes, 0, padded.Bytes, 0, given.Length);
                    IntPtr pKey = padded.Pointer;
                    return run((IntPtr pIn, ref int iInLen, IntPtr pOut, ref uint dwOutLen) =>
                                   NativeMethods.TEA(iDirection, pKey, CipherKeySize, pIn, ref iInLen, pOut, ref dwOutLen));
                }
            }
        }
    }
}
