// SPDX-License-Identifier: BSD-2-Clause
// Properties of an open token: serial, version, label, space, settings, and
// initialisation.
using System;
using System.Text;
using Kovrand.Native;

namespace Kovrand
{
    /// <summary>Free bytes of the two pools of a token's file system.</summary>
    public struct FreeSpace
    {
        /// <summary>Free bytes of the open pool (files with a level 0).</summary>
        public int Open { get; internal set; }
        /// <summary>Free bytes of the protected pool (both levels above 0).</summary>
        public int Protected { get; internal set; }

        /// <summary>Free bytes of both pools.</summary>
        public int Total
        {
            get { return Open + Protected; }
        }
    }

    public sealed partial class Token
    {
        /// <summary>The size of the label in bytes.</summary>
        public const int LabelSize = 32;

        private const uint StatusNoDirectory = 9;

        private unsafe uint GetPropertyInto(int iNumber, byte[] ab, int iSize)
        {
            fixed (byte* p = ab)
                return NativeMethods.kovr_GetProperty(Context, iNumber, 0, (IntPtr)p, (uint)iSize);
        }

        /// <summary>The raw bytes of property <paramref name="number"/> (the PROP_
        /// numbers of kovrandapi.h) read into <paramref name="size"/> bytes; the
        /// current directory is kept.</summary>
        public byte[] GetProperty(int number, int size)
        {
            Checks.Range(number, "number", 0, int.MaxValue);
            Checks.Range(size, "size", 1, 4096);
            var ab = new byte[size];
            using (Enter())
                KeepingDir(() => {
                    Checks.Status(GetPropertyInto(number, ab, size), "cannot read property " + number);
                    return 0;
                });
            return ab;
        }

        private unsafe void SetProperty(int iNumber, byte[] ab, string strDoing)
        {
            using (Enter())
                KeepingDir(() => {
                    fixed (byte* p = ab)
                        Checks.Status(NativeMethods.kovr_SetProperty(Context, iNumber, 0, (IntPtr)p,
                                                                     ab == null ? 0u : (uint)ab.Length),
                                      strDoing);
                    return 0;
                });
        }

        private static int Int32At(byte[] ab, int iOffset)
        {
            return ab[iOffset] | ab[iOffset + 1] << 8 | ab[iOffset + 2] << 16 | ab[iOffset + 3] << 24;
        }

        private string ReadSerial()
        {
            var ab = new byte[8];
            uint dwStatus = KeepingDir(() => GetPropertyInto(Constants.PropSerial, ab, 8));
            // The serial is stored before the move to the root, which fails on a
            // token whose directory did not load; the serial is good then.
            if (dwStatus != 0 && !(dwStatus == StatusNoDirectory && Array.Exists(ab, b => b != 0)))
                Checks.Status(dwStatus, "cannot read the serial number");
            uint dwLow = (uint)Int32At(ab, 0);
            uint dwHigh = (uint)Int32At(ab, 4) ^ dwLow;
            return dwHigh.ToString("X8") + dwLow.ToString("X8");
        }

        private string ReadVersion()
        {
            byte[] ab = GetProperty(Constants.PropVersion, 4);
            return ab[0] + "." + ab[1].ToString("D2");
        }

        private string LabelOrNull()
        {
            if (!FileSystemLoaded)
                return null;
            try {
                return Label;
            } catch (KovrandNotFoundException) {
                return null; // a token without a label file
            }
        }

        /// <summary>The token's label (at most 32 bytes of UTF-8).</summary>
        public string Label
        {
            get
            {
                byte[] ab = GetProperty(Constants.PropLabel, LabelSize);
                int iLength = Array.IndexOf(ab, (byte)0);
                return Encoding.UTF8.GetString(ab, 0, iLength < 0 ? ab.Length : iLength);
            }
            set
            {
                Checks.NotNull(value, "value");
                byte[] abText = Encoding.UTF8.GetBytes(value);
                if (abText.Length > LabelSize)
                    throw new ArgumentException("the label '" + value + "' is longer than 32 bytes", "value");
                if (Array.IndexOf(abText, (byte)0) >= 0)
                    throw new ArgumentException("a label cannot hold a zero character", "value");
                // The label file is written whole: the rest of the 32 bytes is zeros.
                var ab = new byte[LabelSize];
                Buffer.BlockCopy(abText, 0, ab, 0, abText.Length);
                SetProperty(Constants.PropLabel, ab, "cannot write the label");
            }
        }

        /// <summary>The capacity figure of the token's file system, in bytes.</summary>
        public int Capacity
        {
            get { return Int32At(GetProperty(Constants.PropCapacity, 4), 0); }
        }

        /// <summary>Free bytes of the open and the protected pool.</summary>
        public FreeSpace FreeSpace
        {
            get
            {
                using (Enter())
                    return new FreeSpace {
                        Open = Int32At(GetProperty(Constants.PropFreeOpen, 4), 0),
                        Protected = Int32At(GetProperty(Constants.PropFreeProtected, 4), 0),
                    };
            }
        }

        /// <summary>Sets the token's flag setting on or off.</summary>
        public void SetFlag(bool on)
        {
            SetProperty(on ? Constants.PropFlagOn : Constants.PropFlagOff, null, "cannot set the token's flag");
        }

        /// <summary>Sets the token's 8-byte value setting.</summary>
        public void SetValue(byte[] value)
        {
            Checks.NotNull(value, "value");
            if (value.Length != 8)
                throw new ArgumentException("the token's value is exactly 8 bytes, not " + value.Length, "value");
            SetProperty(Constants.PropTokenValue, (byte[])value.Clone(), "cannot set the token's value");
        }

        /// <summary>Initialises the token: new PINs for levels 1 and 2 with their
        /// retry counts (1 to 15), an empty file system and the default label.
        /// Every file, directory and key file is erased, with the key slots of the
        /// key files; keys installed with <see cref="InstallKey"/> stay in their
        /// slots. A token initialised before needs its level-2 PIN verified first.
        /// The root is current afterwards.</summary>
        public unsafe void Initialise(Secret pin1, Secret pin2, int retries1 = 5, int retries2 = 5)
        {
            Checks.Range(retries1, "retries1", 1, 15);
            Checks.Range(retries2, "retries2", 1, 15);
            using (Enter())
            using (SecretBuffer code1 = pin1.Pin("pin1", true))
            using (SecretBuffer code2 = pin2.Pin("pin2", true)) {
                var parameters = new TOKEN_INIT_PARAMS {
                    szCode1 = code1.Pointer, szCode2 = code2.Pointer, iCount1 = retries1, iCount2 = retries2,
                };
                uint dwStatus = NativeMethods.kovr_SetProperty(Context, Constants.PropInitialize, 0, (IntPtr)(&parameters),
                                                               (uint)sizeof(TOKEN_INIT_PARAMS));
                if (dwStatus == StatusRefused)
                    throw new KovrandRefusedException(4, "cannot initialise the token (one that was initialised " +
                                                         "before needs its level-2 PIN verified first)");
                Checks.Status(dwStatus, "cannot initialise the token");
                FileSystemLoaded = true;
            }
        }
    }
}
