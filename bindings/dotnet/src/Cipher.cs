// SPDX-License-Identifier: BSD-2-Clause
// The two cipher exports (TEA on the host, kovr_TEA on the token) share
// their shape: ask for the output size with a null output, then run.
using System;
using System.Text;

namespace Kovrand
{
    internal static class Cipher
    {
        // The lengths are 32-bit and the ciphertext twice the input.
        private const int MaxInput = 0x3FFFFFF0;

        /// <summary>One cipher export bound to its key and direction: (input,
        /// ref input length, output, ref output length) to status.</summary>
        internal delegate uint Call(IntPtr pIn, ref int iInLen, IntPtr pOut, ref uint dwOutLen);

        internal static string Encrypt(Call call, byte[] abPlain)
        {
            Checks.NotNull(abPlain, "plaintext");
            byte[] abText = Run(call, abPlain, "cannot encrypt");
            return Encoding.ASCII.GetString(abText);
        }

        internal static byte[] Decrypt(Call call, string strCipher)
        {
            Checks.NotNull(strCipher, "ciphertext");
            foreach (char c in strCipher)
                if (!Uri.IsHexDigit(c))
                    throw new ArgumentException("the ciphertext is hexadecimal text", "ciphertext");
            return Run(call, Encoding.ASCII.GetBytes(strCipher.ToUpperInvariant()), "cannot decrypt");
        }

        private static unsafe byte[] Run(Call call, byte[] abIn, string strDoing)
        {
            if (abIn.Length > MaxInput)
                throw new ArgumentException("the input is too long for the cipher", "data");
            fixed (byte* pIn = Checks.Pinnable(abIn)) {
                int iInLen = abIn.Length;
                uint dwSize = 0;
                Checks.Status(call((IntPtr)pIn, ref iInLen, IntPtr.Zero, ref dwSize), strDoing);
                // Encryption writes a terminating zero after the text; the buffer
                // may hold plaintext, so it is zeroed afterwards.
                using (var output = new SecretBuffer((int)dwSize)) {
                    uint dwOut = dwSize;
                    Checks.Status(call((IntPtr)pIn, ref iInLen, output.Pointer, ref dwOut), strDoing);
                    if (dwOut > dwSize)
                        throw new KovrandDeviceException(17, strDoing + ": the library reported " + dwOut +
                                                             " bytes for a buffer of " + dwSize);
                    var abResult = new byte[dwOut];
                    Buffer.BlockCopy(output.Bytes, 0, abResult, 0, (int)dwOut);
                    return abResult;
                }
            }
        }
    }
}
