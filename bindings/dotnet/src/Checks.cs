// SPDX-License-Identifier: BSD-2-Clause
using System;

namespace Kovrand
{
    /// <summary>Argument checks made before the library is called, and the
    /// status check after it.</summary>
    internal static class Checks
    {
        internal static void Status(uint dwStatus, string strDoing)
        {
            if (dwStatus != 0)
                throw KovrandException.For(dwStatus, strDoing);
        }

        internal static int Range(int iValue, string strName, int iLow, int iHigh)
        {
            if (iValue < iLow || iValue > iHigh)
                throw new ArgumentOutOfRangeException(strName, iValue,
                                                      strName + " " + iValue + " is not in " + iLow + ".." + iHigh);
            return iValue;
        }

        internal static byte Id(int iValue, string strName)
        {
            return (byte)Range(iValue, strName, 0, 255);
        }

        internal static T NotNull<T>(T value, string strName) where T : class
        {
            if (value == null)
                throw new ArgumentNullException(strName, strName + " is null");
            return value;
        }

        private static readonly byte[] s_abOneByte = new byte[1];

        /// <summary>The array, or for an empty one a one-byte array: a pinned empty
        /// array is a null pointer, which the library takes as a missing buffer.</summary>
        internal static byte[] Pinnable(byte[] ab)
        {
            return ab.Length == 0 ? s_abOneByte : ab;
        }

        /// <summary>A part of an array given by index and count, checked to lie
        /// inside it.</summary>
        internal static void Slice(byte[] ab, int iIndex, int iCount, string strName)
        {
            NotNull(ab, strName);
            if (iIndex < 0 || iCount < 0 || iIndex > ab.Length - iCount)
                throw new ArgumentOutOfRangeException(strName, string.Format(
                    "{0} bytes at index {1} do not lie in the {2} bytes of {3}", iCount, iIndex, ab.Length, strName));
        }
    }
}
