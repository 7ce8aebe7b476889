// SPDX-License-Identifier: BSD-2-Clause
// Provisions a token for an application: new PINs, a directory for the
// application with its settings file, an HMAC key held by the token and a
// cipher key in a key slot; then reads the settings back and checks the
// token's results against .NET's own HMAC-MD5 and the library's host cipher.
//
//     mono Provision.exe [--serial HEX] [--virtual IMAGE] [--library FILE] [--yes]
//
// PINs and keys are never taken from the command line: they are asked for
// without echo on a terminal, otherwise read from standard input, one a
// line: the new level-1 PIN, the new level-2 PIN, for a token initialised
// before its current level-2 PIN, the HMAC key, the cipher key (16
// characters). Initialising erases every file, directory and key file.
using System;
using System.Collections.Generic;
using System.Security.Cryptography;
using System.Text;
using Kovrand;

internal static class Provision
{
    private static readonly Guid s_application = new Guid("6B29FC40-CA47-1067-B31D-00DD010662DA");
    private const int SettingsFile = 1, InnerKeyFile = 2, OuterKeyFile = 3, CipherSlot = 0;
    private static readonly byte[] s_abChallenge = Encoding.ASCII.GetBytes("provisioning check");
    private const string Settings = "{\"app\": \"demo\", \"version\": 1}";

    private static string Ask(string strPrompt)
    {
        if (!Console.IsInputRedirected) {
            Console.Error.Write(strPrompt + ": ");
            var text = new StringBuilder();
            for (ConsoleKeyInfo key = Console.ReadKey(true); key.Key != ConsoleKey.Enter; key = Console.ReadKey(true))
                text.Append(key.KeyChar);
            Console.Error.WriteLine();
            return text.ToString();
        }
        string strLine = Console.In.ReadLine();
        if (strLine == null)
            throw new ApplicationException("standard input ended before the " + strPrompt);
        return strLine;
    }

    private static string Run(Token token)
    {
        string strPin1 = Ask("new level-1 PIN"), strPin2 = Ask("new level-2 PIN");
        try {
            token.Initialise(strPin1, strPin2, retries1: 5, retries2: 3);
        } catch (KovrandRefusedException) {
            // A token initialised before takes it only at level 2.
            token.Verify(2, Ask("current level-2 PIN"));
            token.Initialise(strPin1, strPin2, retries1: 5, retries2: 3);
        }
        token.Label = "provisioned";

        // Everything below is kept at level 2.
        token.Verify(2, strPin2);
        TokenDirectory app = token.CreateDirectory(name: "app", guid: s_application);
        app.CreateFile(SettingsFile, 64, readLevel: 1, writeLevel: 2).Write(Encoding.UTF8.GetBytes(Settings));

        app.ChangeTo();
        byte[] abHmacKey = Encoding.UTF8.GetBytes(Ask("HMAC key"));
        token.StoreHmacKey(InnerKeyFile, OuterKeyFile, abHmacKey);
        using (var hmac = new HMACMD5(abHmacKey))
            if (!Same(token.Hmac(InnerKeyFile, OuterKeyFile, s_abChallenge), hmac.ComputeHash(s_abChallenge)))
                throw new ApplicationException("the token's HMAC-MD5 differs from .NET's");
        Array.Clear(abHmacKey, 0, abHmacKey.Length);

        string strCipherKey = Ask("cipher key (16 characters)");
        // Initialisation leaves the key slots as they were.
        try {
            token.DeleteKey(CipherSlot);
        } catch (KovrandKeySlotException) {
        }
        token.InstallKey(CipherSlot, strCipherKey);
        if (token.TeaEncrypt(CipherSlot, s_abChallenge) != HostCrypto.TeaEncrypt(strCipherKey, s_abChallenge))
            throw new ApplicationException("the token's cipher differs from the host's");
        token.ResetSecurity();

        // Read back as the application would: level 1 reads the settings.
        token.Verify(1, strPin1);
        byte[] abStored = app.File(SettingsFile).Read();
        string strStored = Encoding.UTF8.GetString(abStored).TrimEnd('\xFF', '\0');
        token.ResetSecurity();
        Console.WriteLine("read back: " + strStored);

        var vecFiles = new List<string>();
        foreach (TokenFile file in app.Files())
            vecFiles.Add(file.Id.ToString());
        return "{\"serial\": \"" + token.Serial + "\", \"label\": \"" + token.Label + "\", \"directory\": " + app.Id +
               ", \"guid\": \"" + app.Guid + "\", \"files\": [" + string.Join(", ", vecFiles) +
               "], \"hmac_checked\": true, \"cipher_checked\": true}";
    }

    private static bool Same(byte[] abOne, byte[] abOther)
    {
        return Convert.ToBase64String(abOne) == Convert.ToBase64String(abOther);
    }

    private static int Main(string[] astrArguments)
    {
        string strSerial = null, strLibrary = null;
        var vecImages = new List<string>();
        bool bYes = false;
        for (int i = 0; i < astrArguments.Length; i++) {
            string strValue = i + 1 < astrArguments.Length ? astrArguments[i + 1] : null;
            switch (astrArguments[i]) {
            case "--serial": strSerial = strValue; i++; break;
            case "--virtual": vecImages.Add(strValue); i++; break;
            case "--library": strLibrary = strValue; i++; break;
            case "--yes": bYes = true; break;
            default:
                Console.Error.WriteLine("usage: Provision.exe [--serial HEX] [--virtual IMAGE] [--library FILE] [--yes]");
                return 2;
            }
        }
        try {
            if (vecImages.Count > 0)
                KovrandLibrary.UseVirtualTokens(vecImages.ToArray());
            if (strLibrary != null)
                KovrandLibrary.Load(strLibrary);
            using (Token token = strSerial != null ? Token.Open(strSerial) : Token.Open()) {
                if (!bYes) {
                    if (Console.IsInputRedirected) {
                        Console.Error.WriteLine("provision: give --yes to initialise a token without a terminal");
                        return 1;
                    }
                    Console.Error.Write("Initialise token " + token.Serial + "? Everything on it is erased. [y/N] ");
                    string strAnswer = (Console.ReadLine() ?? "").Trim().ToLowerInvariant();
                    if (strAnswer != "y" && strAnswer != "yes") {
                        Console.Error.WriteLine("Not confirmed; the token was not changed.");
                        return 1;
                    }
                }
                Console.WriteLine(Run(token));
            }
        } catch (Exception error) when (error is KovrandException || error is ApplicationException ||
                                        error is ArgumentException) {
            Console.Error.WriteLine("provision: " + error.Message);
            return 1;
        }
        return 0;
    }
}
