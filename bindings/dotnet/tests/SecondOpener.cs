// SPDX-License-Identifier: BSD-2-Clause
// A second process for ProvisioningTests: opens the token of the serial given
// and says what happened.
using System;
using Kovrand;

internal static class SecondOpener
{
    private static int Main(string[] astrArguments)
    {
        try {
            using (Token token = Token.Open(astrArguments[0]))
                Console.WriteLine("opened " + token.Serial);
        } catch (KovrandException error) {
            Console.WriteLine("error " + error.Code + " " + error.Name);
            Console.WriteLine(error.GetType().Name + ": " + error.Message);
        }
        return 0;
    }
}
