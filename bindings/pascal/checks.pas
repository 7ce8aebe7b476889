// SPDX-License-Identifier: BSD-2-Clause
{ checks - a few checks of the unit against the library: the record layout,
  the interface version, the host MD5, HMAC-MD5 and cipher against known
  values, and a token's error codes. Run on the virtual edition with the
  images in KOVRAND_VIRTUAL_TOKENS; prints one line per check and
  "N passed, N failed", and fails when any check does. }
program checks;

{$IFDEF FPC}
  {$MODE DELPHI}
{$ENDIF}

uses
  SysUtils, kovrandapi;

var
  iPassed, iFailed: Integer;

procedure Check(bOk: Boolean; const strWhat: string);
begin
  if bOk then begin
    Inc(iPassed);
    WriteLn('ok   ', strWhat);
  end else begin
    Inc(iFailed);
    WriteLn('FAIL ', strWhat);
  end;
end;

function Hex(const ab: array of Byte; iCount: Integer): string;
var
  i: Integer;
begin
  Result := '';
  for i := 0 to iCount - 1 do
    Result := Result + LowerCase(IntToHex(ab[i], 2));
end;

var
  info: FILE_INFO;
  abDigest, abInner, abOuter: array[0..15] of Byte;
  abKey: array[0..15] of Byte;
  strText: AnsiString;
  abCipher: array[0..63] of AnsiChar;
  abPlain: array[0..63] of Byte;
  iInLen: Int32;
  uOutLen: UInt32;
  pContext: KOVR_CONTEXT;
  abBuffer: array[0..7] of Byte;
begin
  iPassed := 0;
  iFailed := 0;

  Check(SizeOf(FILE_INFO) = KOVR_FILE_INFO_SIZE, 'FILE_INFO is 44 bytes');
  Check((PByte(@info.wSize) - PByte(@info) = 8) and (PByte(@info.bType) - PByte(@info) = 10) and
        (PByte(@info.bFlags) - PByte(@info) = 26), 'FILE_INFO fields at 8, 10, 26');
  Check(SizeOf(TOKEN_INIT_PARAMS) = 2 * SizeOf(Pointer) + 8, 'TOKEN_INIT_PARAMS has the C layout');
  Check(kovr_GetLibVersion = KOVR_LIB_VERSION, 'interface version 1.1');
  Check(KOVR_LIB_VERSION_MAJOR(kovr_GetLibVersion) = 1, 'major version 1');

  strText := 'abc';
  MD5_Hash(PAnsiChar(strText), 3, @abDigest);
  Check(Hex(abDigest, 16) = '900150983cd24fb0d6963f7d28e17f72', 'MD5 of "abc" (RFC 1321)');
  FillChar(abKey, SizeOf(abKey), $0B);
  strText := 'Hi There';
  MD5_HMAC(PAnsiChar(strText), 8, @abKey, 16, @abInner, @abOuter, @abDigest);
  Check(Hex(abDigest, 16) = '9294727a3638bb1c13f48ef8158bfc9d', 'HMAC-MD5 of RFC 2104''s first case');

  FillChar(abKey, SizeOf(abKey), 0);
  strText := 'key';
  Move(PAnsiChar(strText)^, abKey, 3);
  strText := 'plaintext';
  iInLen := Length(strText);
  uOutLen := 0;
  Check((TEA(KOVR_TEA_ENCRYPT, @abKey, 16, PAnsiChar(strText), @iInLen, nil, @uOutLen) = KOVR_OK) and
        (uOutLen = 32), 'TEA asks for the ciphertext''s size');
  uOutLen := SizeOf(abCipher);
  Check(TEA(KOVR_TEA_ENCRYPT, @abKey, 16, PAnsiChar(strText), @iInLen, @abCipher, @uOutLen) = KOVR_OK,
        'TEA encrypts');
  iInLen := uOutLen;
  uOutLen := SizeOf(abPlain);
  Check((TEA(KOVR_TEA_DECRYPT, @abKey, 16, @abCipher, @iInLen, @abPlain, @uOutLen) = KOVR_OK) and
        (uOutLen = 9) and CompareMem(@abPlain, PAnsiChar(strText), 9), 'TEA decrypts back');
  Check(TEA(KOVR_TEA_ENCRYPT, @abKey, 15, PAnsiChar(strText), @iInLen, nil, @uOutLen) = KOVR_E_INVALID_ARG,
        'TEA refuses a key length other than 16');

  Check(kovr_DeleteContext(nil) = KOVR_E_DEVICE_TABLE, 'DeleteContext(nil) is KOVR_E_DEVICE_TABLE');
  Check(kovr_CreateContext(@pContext, 0, 0) = KOVR_OK, 'a context');
  Check(kovr_OpenDevice(pContext, 9, 0) = KOVR_E_INVALID_ARG, 'open mode 9 is KOVR_E_INVALID_ARG');
  Check(kovr_GetProperty(pContext, PROP_SERIAL, 0, @abBuffer, 8) = KOVR_E_BAD_CONTEXT,
        'a property before the open is KOVR_E_BAD_CONTEXT');
  Check(kovr_OpenDevice(pContext, 1, 0) in [KOVR_OK, KOVR_E_NO_ROOM, KOVR_E_CONTEXT], 'the first token opens');
  Check(kovr_GetProperty(pContext, PROP_CONSTANT, 0, @abBuffer, 4) = KOVR_OK, 'property 0 reads');
  Check(abBuffer[0] = 3, 'property 0 is 3');
  Check(kovr_GetProperty(pContext, PROP_CONSTANT, 0, @abBuffer, 3) = KOVR_E_INVALID_ARG,
        'property 0 into 3 bytes is KOVR_E_INVALID_ARG');
  Check(kovr_TEA_KeyMgr(pContext, 9, 0, 0, 0, nil) = KOVR_E_INVALID_ARG, 'key operation 9 is KOVR_E_INVALID_ARG');
  Check(kovr_CloseDevice(pContext) = KOVR_OK, 'the token closes');
  Check(kovr_DeleteContext(pContext) = KOVR_OK, 'the context goes');

  WriteLn(Format('pascal checks: %d passed, %d failed', [iPassed, iFailed]));
  if iFailed > 0 then
    Halt(1);
end.
