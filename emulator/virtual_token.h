// SPDX-License-Identifier: BSD-2-Clause
// The firmware model of the token: it takes one 69-byte request frame and
// produces the 69-byte reply (status at byte 1, data from byte 4), exactly as
// the token does.
//
// Behaviour in brief (status 0x5A success, 0x61 refused, 0x62 bad frame or
// parameter, 0x63 blocked level):
// - A wrong check byte or an unknown command gets 0x62 and does nothing.
//   Parameter bytes that a command does not use are ignored; the ones it
//   uses are range-checked (area 0..4, block 0..7, slot 0..23, level 1..2,
//   direction 1..2, message length 0..55) and get 0x62 out of range.
// - Memory: 5 areas x 8 blocks x 64 bytes. Command 5 always reads committed
//   memory. Command 7 (area, 0) opens a rewrite of that area into a staging
//   copy of its committed contents (a second opening starts over); command 6
//   (any P1, block) stages one block; command 7 (0, 1) commits the staged
//   area in one step. Command 6 or 7 (0, 1) without an open rewrite: 0x61.
//   Any other P2 of command 7, or P2 = 1 with P1 != 0: 0x62. A rewrite that is
//   never completed changes nothing: power-off drops it.
// - Security state: 0 at power-on, never persisted, kept while the token is
//   powered (closing a handle does not reset it). Command 13 (level): on a
//   level whose code was never set 0x61 (no counter changes); on a blocked
//   level (counter 0) 0x63; otherwise the try is spent (the counter goes
//   down and is saved) before the code is compared; the right code then sets
//   the state to the level and refills its counter; a wrong one leaves the
//   state as it was and answers 0x61. Command 15 sets the state to 0.
// - Command 14 (level): data byte 8 must be the XOR of bytes 0..7 (else 0x62);
//   allowed at state >= 1 for level 1 and at state 2 for level 2 (else 0x61);
//   sets the code, refills the counter (unblocking the level).
// - Command 0x8D: guard, marker and fixed bytes must equal the build
//   constants, each code's XOR byte must match, config 2..4, counts 1..15 and
//   the masks must be 2^count - 1 (else 0x62); allowed at state 2 or while
//   the level-2 code was never set (else 0x61). Sets both codes (retry limit
//   and counter = the count) and the config byte; the security state, the
//   memory and the keys are left as they are.
// - Command 4: d0 state, d1 config, d2..d5 the identity's information bytes,
//   d6 d7 0.
// - Key slots: 24 x (attribute byte, 16 key bytes). Command 8 (attribute,
//   slot): attribute 0 is 0x62 (0 marks a free slot), a used slot 0x61.
//   Commands 9, 10, 11 and 0x15 on a free slot: 0x61. Command 12 returns
//   the 24 attribute bytes; key bytes never leave the token. Key commands
//   ask for no security state.
// - Command 11 (P1, P2): P1's key is an MD5 chaining value after one block,
//   P2's another; MD5 continues from P1's over the message (length in data
//   byte 63), then from P2's over that digest: HMAC-MD5 when the slots hold
//   a key's inner and outer states.
// - Command 0x15 (direction, slot): one 8-byte block through the TEA-family
//   function under the slot's 16 bytes; 1 encrypts, 2 decrypts.
// - Command 1: 8 random bytes. Commands 2 (P1) and 0x16 (8 data bytes) store
//   their values.
// - Reply frame: byte 1 the status, data from byte 4, byte 68 the XOR of
//   bytes 1..67, bytes 0, 2 and 3 zero. A refused command answers with zero
//   data.
// - Persistence: a token backed by an image saves its state after every
//   command that changed it (command 15 included, so that later holders
//   see it). If the save fails the command is undone and answered with
//   kStatusStoreFailed, so the token never claims a change it could not
//   keep; LastStoreError() tells why. It fails closed: a try whose count
//   cannot be saved is answered so before the code is compared and stays
//   spent, and a security state that a command lowered stays low. While a
//   program has the token open the image is held (HoldImage): no other
//   program can open it, and the state was read from the image when the
//   hold was taken, so each program goes on from what the one before it
//   saved; an image written since this program last held it also brings the
//   security state back to 0. An image path that is a symbolic link stands
//   for the file the link ends at.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "emulator/random_source.h"
#include "emulator/token_state.h"
#include "io/held_file.h"
#include "platform/hid_services.h"

namespace kovrand::emulator {

using TokenFrame = std::array<std::uint8_t, platform::kFeatureBufferSize>;

// The status of a command that changed the token but could not be saved.
constexpr std::uint8_t kStatusStoreFailed = 0x6F;

enum class ImageHold {
    Held,   // the image is ours until ReleaseImage (or the token has none)
    Busy,   // another program holds it
    Failed, // it cannot be read or is no longer this token's; LastStoreError says why
};

class CVirtualToken {
public:
    // An in-memory token.
    explicit CVirtualToken(TOKEN_STATE state = FactoryTokenState(TOKEN_IDENTITY{}));
    // A token backed by an image file: loads it, or creates it from initial
    // when the file does not exist. Throws CTokenImageError for a file that
    // is not a sound token image (the file is left untouched).
    static std::shared_ptr<CVirtualToken> FromImage(const std::string &strPath,
                                                    const TOKEN_STATE &initial);

    CVirtualToken(const CVirtualToken &) = delete;
    CVirtualToken &operator=(const CVirtualToken &) = delete;

    // One command: platform::kFeatureBufferSize bytes in, as many out.
    void Process(const std::uint8_t *pRequest, std::uint8_t *pReply);
    TokenFrame Process(const TokenFrame &request);

    // Power-off and on: the security state goes back to 0 and an open
    // rewrite is dropped; everything persistent stays.
    void PowerCycle();

    // Identity.
    const TOKEN_IDENTITY &Identity() const { return m_State.identity; }

    // The image file (where its links end), empty for an in-memory token.
    const std::string &ImagePath() const { return m_strImagePath; }
    // Why the image was last not saved or not held, naming the file; kept
    // until taken. Like every member, not locked: on a bus, ask through it
    // (CVirtualHidPlatform::TakeStoreError), which takes the token's lock.
    const std::string &LastStoreError() const { return m_strLastStoreError; }
    std::string TakeStoreError();

    // Holding the image while a program has the token open: the state is
    // read again from the image. Saves made while it is held keep it held.
    ImageHold HoldImage();
    void ReleaseImage() { m_HeldImage.Release(); }
    bool ImageHeld() const { return m_HeldImage.IsHeld(); }

    // Randomness of command 1.
    void SeedRandom(std::uint64_t qwSeed) { m_Random.Seed(qwSeed); }
    void UseOsRandomness() { m_Random.UseOsRandomness(); }

    // Inspection for tests. Reads and writes are bounded to one area and
    // throw std::out_of_range otherwise; WriteMemory plants bytes directly
    // (no command, no rewrite) and is saved to the image like a command.
    // The writers throw CTokenImageError, changing nothing, when the image
    // cannot be saved.
    std::vector<std::uint8_t> ReadMemory(int iArea, int iOffset, int iLength) const;
    void WriteMemory(int iArea, int iOffset, const std::vector<std::uint8_t> &data);
    const std::array<std::uint8_t, kMemorySize> &Memory() const { return m_State.abMemory; }
    std::array<std::uint8_t, kKeySlotCount> KeyTable() const;
    // For tests only: the key bytes that the protocol never gives out.
    std::array<std::uint8_t, kKeySize> KeyBytes(int iSlot) const;
    // Puts a key in a slot directly (attribute 0 frees it).
    void PlantKey(int iSlot, std::uint8_t bAttribute,
                  const std::array<std::uint8_t, kKeySize> &key);
    // Sets a level's code from PIN text the way the library forms codes
    // (first 8 bytes of its MD5 digest), with a retry limit of 1..15.
    void SetPin(int iLevel, const std::string &strPin, int iRetryLimit = kMaxRetryCount);
    bool IsCodeSet(int iLevel) const;
    std::array<std::uint8_t, kCodeSize> Code(int iLevel) const;
    int RetriesLeft(int iLevel) const;
    int RetryLimit(int iLevel) const;
    int SecurityState() const { return m_bSecurityState; }
    void SetSecurityState(std::uint8_t bState) { m_bSecurityState = bState; }
    int Config() const { return m_State.bConfig; }
    int Flag() const { return m_State.bFlag; }
    std::array<std::uint8_t, 8> Value() const { return m_State.abValue; }
    bool RewriteOpen() const { return m_bRewriteOpen; }
    int RewriteArea() const { return m_bRewriteOpen ? m_iRewriteArea : -1; }
    const TOKEN_STATE &State() const { return m_State; }

private:
    struct REPLY {
        std::uint8_t bStatus;
        std::array<std::uint8_t, 64> abData{};
        bool bChanged = false; // the persistent state changed
    };

    REPLY Execute(std::uint8_t bCommand, std::uint8_t bP1, std::uint8_t bP2,
                  const std::uint8_t *pData);
    REPLY GetRandom();
    REPLY SetFlag(std::uint8_t bValue);
    REPLY GetStatus() const;
    REPLY ReadBlock(std::uint8_t bArea, std::uint8_t bBlock) const;
    REPLY WriteBlock(std::uint8_t bBlock, const std::uint8_t *pData);
    REPLY AreaControl(std::uint8_t bP1, std::uint8_t bP2);
    REPLY CreateKey(std::uint8_t bAttribute, std::uint8_t bSlot, const std::uint8_t *pData);
    REPLY UpdateKey(std::uint8_t bSlot, const std::uint8_t *pData);
    REPLY DeleteKey(std::uint8_t bSlot);
    REPLY KeyedHash(std::uint8_t bSlot1, std::uint8_t bSlot2, const std::uint8_t *pData) const;
    REPLY GetKeyTable() const;
    REPLY VerifyCode(std::uint8_t bLevel, const std::uint8_t *pData);
    REPLY ChangeCode(std::uint8_t bLevel, const std::uint8_t *pData);
    REPLY ResetSecurity();
    REPLY TeaBlock(std::uint8_t bDirection, std::uint8_t bSlot, const std::uint8_t *pData) const;
    REPLY SetValue(const std::uint8_t *pData);
    REPLY Initialise(std::uint8_t bP1, std::uint8_t bP2, const std::uint8_t *pData);

    // What a command started from, to undo it by when its change cannot be
    // saved.
    struct UNDO_POINT {
        TOKEN_STATE state;
        std::uint8_t bSecurityState = 0;
        bool bRewriteOpen = false;
        int iRewriteArea = 0;
        std::array<std::uint8_t, kAreaSize> abStaging{};
    };

    // Saves to the image if there is one; false when that failed.
    bool Store();
    // Saves in the middle of a command, which is then undone only to here.
    bool Keep();
    void Undo();
    // For the inspection writes: saves, or restores saved and throws.
    void StoreOrUndo(const TOKEN_STATE &saved);
    CODE_LEVEL &Level(int iLevel);
    const CODE_LEVEL &Level(int iLevel) const;

    TOKEN_STATE m_State;
    std::string m_strImagePath;
    std::string m_strLastStoreError;
    io::CHeldFile m_HeldImage;
    CRandomSource m_Random;
    std::uint8_t m_bSecurityState = 0;
    bool m_bRewriteOpen = false;
    int m_iRewriteArea = 0;
    std::array<std::uint8_t, kAreaSize> m_abStaging{};
    UNDO_POINT m_Undo;
};

} // namespace kovrand::emulator
