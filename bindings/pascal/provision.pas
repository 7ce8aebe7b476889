// SPDX-License-Identifier: BSD-2-Clause
{ provision - provisions the first token for an application with the unit
  kovrandapi alone: new PINs, a directory "app" with a settings file, an
  HMAC key held by the token as its inner and outer states in two key
  files, a cipher key in key slot 0; then reads the settings back and checks
  the token's HMAC-MD5 and cipher against the library's host functions.

  Secrets are read from standard input, one a line, never from the command
  line: the new level-1 PIN, the new level-2 PIN, for a token initialised
  before its current level-2 PIN, the HMAC key, the cipher key (16
  characters). Initialising erases every file, directory and key file.

  On virtual tokens: put the virtual edition first on the loader's path and
  name the images in KOVRAND_VIRTUAL_TOKENS, for example
    KOVRAND_VIRTUAL_TOKENS=app.tok LD_LIBRARY_PATH=<build>/editions/virtual ./provision }
program provision;

{$IFDEF FPC}
  {$MODE DELPHI}
{$ENDIF}

uses
  SysUtils, kovrandapi;

const
  SettingsFile = 1;
  InnerKeyFile = 2;
  OuterKeyFile = 3;
  CipherSlot = 0;
  Settings: AnsiString = '{"app": "demo", "version": 1}';
  { The application's GUID 6B29FC40-CA47-1067-B31D-00DD010662DA in its
    binary form (the first three fields little-endian). }
  AppGuid: array[0..15] of Byte = ($40, $FC, $29, $6B, $47, $CA, $67, $10, $B3, $1D, $00, $DD, $01, $06, $62, $DA);
  Challenge: AnsiString = 'provisioning check';

var
  pContext: KOVR_CONTEXT;

procedure Fail(dwStatus: KOVR_STATUS; const strDoing: string);
begin
  WriteLn(ErrOutput, 'provision: ', strDoing, ': error ', dwStatus);
  if pContext <> nil then
    kovr_DeleteContext(pContext);
  Halt(1);
end;

procedure Check(dwStatus: KOVR_STATUS; const strDoing: string);
begin
  if dwStatus <> KOVR_OK then
    Fail(dwStatus, strDoing);
end;

function Ask(const strWhat: string): AnsiString;
begin
  if Eof(Input) then begin
    WriteLn(ErrOutput, 'provision: standard input ended before the ', strWhat);
    Halt(1);
  end;
  ReadLn(Result);
end;

procedure Wipe(var str: AnsiString);
begin
  if Length(str) > 0 then
    FillChar(str[1], Length(str), 0);
  str := '';
end;

procedure Initialise(const strPin1, strPin2: AnsiString);
var
  params: TOKEN_INIT_PARAMS;
  dwStatus: KOVR_STATUS;
  strCurrent: AnsiString;
begin
  params.szCode1 := PAnsiChar(strPin1);
  params.szCode2 := PAnsiChar(strPin2);
  params.iCount1 := 5;
  params.iCount2 := 3;
  dwStatus := kovr_SetProperty(pContext, PROP_INITIALIZE, 0, @params, SizeOf(params));
  if dwStatus = KOVR_E_REFUSED then begin
    // A token initialised before takes it only at level 2.
    strCurrent := Ask('current level-2 PIN');
    dwStatus := kovr_Verify(pContext, 1, PAnsiChar(strCurrent), Length(strCurrent));
    Wipe(strCurrent);
    if dwStatus = KOVR_E_REFUSED then
      Fail(dwStatus, 'the level-2 PIN was refused');
    Check(dwStatus, 'cannot present the level-2 PIN');
    dwStatus := kovr_SetProperty(pContext, PROP_INITIALIZE, 0, @params, SizeOf(params));
  end;
  Check(dwStatus, 'cannot initialise the token');
end;

procedure StoreKey(bFileId: Byte; const abKey: array of Byte);
var
  info: FILE_INFO;
  wWritten: UInt16;
begin
  FillChar(info, SizeOf(info), 0);
  info.bId := bFileId;
  info.wSize := 16;
  info.bType := FILE_TYPE_KEY;
  Check(kovr_CreateFile(pContext, 0, @info, SizeOf(info)), 'cannot create a key file');
  // The new key file is the open file: its 16 key bytes go in at offset 0.
  Check(kovr_Write(pContext, 0, 0, @abKey[0], 16, @wWritten), 'cannot write a key file');
  Check(kovr_CloseFile(pContext), 'cannot close a key file');
end;

var
  strPin1, strPin2, strHmacKey, strCipherKey: AnsiString;
  strLabel: AnsiString;
  info: FILE_INFO;
  wDone: UInt16;
  abInner, abOuter, abHost, abToken: array[0..15] of Byte;
  abCipherKey: array[0..15] of Byte;
  abHostText, abTokenText: array[0..63] of AnsiChar;
  iInLen: Int32;
  uHostLen, uTokenLen: UInt32;
  abSettings: array[0..63] of Byte;
  abSerial: array[0..7] of Byte;
  dwStatus: KOVR_STATUS;
  bDir, bApp: Byte;
  dwLow: UInt32;
begin
  pContext := nil;
  Check(kovr_CreateContext(@pContext, 0, 0), 'cannot create a context');
  dwStatus := kovr_OpenDevice(pContext, 1, 0);
  if not (dwStatus in [KOVR_OK, KOVR_E_NO_ROOM, KOVR_E_CONTEXT]) then
    Fail(dwStatus, 'cannot open the first token');
  Check(kovr_GetProperty(pContext, PROP_SERIAL, 0, @abSerial, 8), 'cannot read the serial');

  strPin1 := Ask('new level-1 PIN');
  strPin2 := Ask('new level-2 PIN');
  Initialise(strPin1, strPin2);
  strLabel := 'provisioned';
  Check(kovr_SetProperty(pContext, PROP_LABEL, 0, PAnsiChar(strLabel), Length(strLabel)), 'cannot set the label');

  // Everything below is kept at level 2.
  Check(kovr_Verify(pContext, 1, PAnsiChar(strPin2), Length(strPin2)), 'cannot present the level-2 PIN');
  FillChar(info, SizeOf(info), 0);
  Check(kovr_CreateDir(pContext, DIR_AUTO_ID or DIR_BY_GUID, 'app', @AppGuid, @info, SizeOf(info)),
        'cannot create the directory');
  bApp := info.bId;
  FillChar(info, SizeOf(info), 0);
  info.bId := SettingsFile;
  info.wSize := 64;
  info.bType := FILE_TYPE_DATA;
  info.bReadLevel := 1;
  info.bWriteLevel := 2;
  Check(kovr_CreateFile(pContext, 0, @info, SizeOf(info)), 'cannot create the settings file');
  Check(kovr_Write(pContext, 0, 0, PAnsiChar(Settings), Length(Settings), @wDone), 'cannot write the settings');
  Check(kovr_CloseFile(pContext), 'cannot close the settings file');

  // The HMAC key's states go to the token; the key itself never does.
  strHmacKey := Ask('HMAC key');
  MD5_HMAC(nil, 0, PAnsiChar(strHmacKey), Length(strHmacKey), @abInner, @abOuter, @abHost);
  StoreKey(InnerKeyFile, abInner);
  StoreKey(OuterKeyFile, abOuter);
  FillChar(abInner, 16, 0);
  FillChar(abOuter, 16, 0);
  Check(kovr_MD5_HMAC(pContext, InnerKeyFile, OuterKeyFile, PAnsiChar(Challenge), Length(Challenge), @abToken),
        'the token cannot compute the HMAC');
  MD5_HMAC(PAnsiChar(Challenge), Length(Challenge), PAnsiChar(strHmacKey), Length(strHmacKey), nil, nil, @abHost);
  Wipe(strHmacKey);
  if not CompareMem(@abHost, @abToken, 16) then
    Fail(KOVR_E_REFUSED, 'the token''s HMAC-MD5 differs from the host''s');

  // A cipher key in a slot: the token's cipher against the host's.
  strCipherKey := Ask('cipher key');
  if Length(strCipherKey) <> 16 then
    Fail(KOVR_E_INVALID_ARG, 'the cipher key is 16 characters');
  kovr_TEA_KeyMgr(pContext, KEYMGR_DELETE, 0, 0, CipherSlot, nil); // initialisation keeps the slots
  Check(kovr_TEA_KeyMgr(pContext, KEYMGR_INSTALL, 0, 0, CipherSlot, PAnsiChar(strCipherKey)),
        'cannot install the cipher key');
  Move(PAnsiChar(strCipherKey)^, abCipherKey, 16);
  Wipe(strCipherKey);
  iInLen := Length(Challenge);
  uHostLen := SizeOf(abHostText);
  uTokenLen := SizeOf(abTokenText);
  Check(TEA(KOVR_TEA_ENCRYPT, @abCipherKey, 16, PAnsiChar(Challenge), @iInLen, @abHostText, @uHostLen),
        'the host cannot encrypt');
  FillChar(abCipherKey, 16, 0);
  Check(kovr_TEA(pContext, KOVR_TEA_ENCRYPT, CipherSlot, PAnsiChar(Challenge), @iInLen, @abTokenText, @uTokenLen),
        'the token cannot encrypt');
  if (uHostLen <> uTokenLen) or not CompareMem(@abHostText, @abTokenText, uHostLen) then
    Fail(KOVR_E_REFUSED, 'the token''s cipher differs from the host''s');
  Check(kovr_ResetSecurityState(pContext, 0), 'cannot reset the security state');

  // Read back as the application would: level 1 reads the settings.
  Check(kovr_Verify(pContext, 0, PAnsiChar(strPin1), Length(strPin1)), 'cannot present the level-1 PIN');
  Wipe(strPin1);
  Wipe(strPin2);
  Check(kovr_ChangeDir(pContext, DIR_BY_GUID, 0, @AppGuid), 'cannot find the directory by its GUID');
  Check(kovr_GetCurrentDir(pContext, 0, @bDir, 0, 0), 'cannot read the current directory');
  // A lookup that finds no record leaves the id argument's directory (the root).
  if bDir <> bApp then
    Fail(KOVR_E_NO_DIRECTORY, 'the directory is not found by its GUID');
  Check(kovr_OpenFile(pContext, OPEN_READ_ONLY, SettingsFile, @info, SizeOf(info)), 'cannot open the settings');
  Check(kovr_Read(pContext, 0, 0, @abSettings, Length(Settings), @wDone), 'cannot read the settings');
  Check(kovr_CloseFile(pContext), 'cannot close the settings file');
  Check(kovr_ResetSecurityState(pContext, 0), 'cannot reset the security state');

  // The serial's last 8 digits, then the token id (the first 8 XOR the last 8).
  dwLow := PUInt32(@abSerial[0])^;
  WriteLn('serial: ', IntToHex(PUInt32(@abSerial[4])^ xor dwLow, 8), IntToHex(dwLow, 8));
  WriteLn('read back: ', Copy(PAnsiChar(@abSettings), 1, wDone));
  WriteLn('hmac and cipher checked: ', Copy(abTokenText, 1, uTokenLen));
  kovr_CloseDevice(pContext);
  kovr_DeleteContext(pContext);
end.
