// VerifyTrust.exe FILE: asks Windows itself (WinVerifyTrust, the Authenticode policy) whether a
// signed file is intact. Prints the result's name and code; exit code 0 only when it is accepted
// (Wine passes 8 bits of an exit code, so the HRESULT itself goes to the output).
#include <windows.h>
#include <softpub.h>
#include <wintrust.h>
#include <cstdio>

namespace {
struct Named { LONG code; const char* name; };
const Named kResults[] = {
  {ERROR_SUCCESS, "ERROR_SUCCESS"},
  {LONG(TRUST_E_NOSIGNATURE), "TRUST_E_NOSIGNATURE"},
  {LONG(TRUST_E_BAD_DIGEST), "TRUST_E_BAD_DIGEST"},
  {LONG(TRUST_E_SUBJECT_FORM_UNKNOWN), "TRUST_E_SUBJECT_FORM_UNKNOWN"},
  {LONG(TRUST_E_PROVIDER_UNKNOWN), "TRUST_E_PROVIDER_UNKNOWN"},
  {LONG(TRUST_E_SUBJECT_NOT_TRUSTED), "TRUST_E_SUBJECT_NOT_TRUSTED"},
  {LONG(TRUST_E_EXPLICIT_DISTRUST), "TRUST_E_EXPLICIT_DISTRUST"},
  {LONG(CERT_E_UNTRUSTEDROOT), "CERT_E_UNTRUSTEDROOT"},
  {LONG(CERT_E_CHAINING), "CERT_E_CHAINING"},
  {LONG(CERT_E_EXPIRED), "CERT_E_EXPIRED"},
  {LONG(CRYPT_E_FILE_ERROR), "CRYPT_E_FILE_ERROR"},
};
}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: VerifyTrust FILE\n");
    return 2;
  }
  WINTRUST_FILE_INFO file = {};
  file.cbStruct = sizeof file;
  file.pcwszFilePath = argv[1];
  WINTRUST_DATA data = {};
  data.cbStruct = sizeof data;
  data.dwUIChoice = WTD_UI_NONE;
  data.fdwRevocationChecks = WTD_REVOKE_NONE;  // the test CA publishes no revocation list
  data.dwUnionChoice = WTD_CHOICE_FILE;
  data.pFile = &file;
  data.dwStateAction = WTD_STATEACTION_VERIFY;
  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  LONG result = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
  data.dwStateAction = WTD_STATEACTION_CLOSE;
  WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);

  const char* name = "unknown";
  for (const Named& n : kResults)
    if (n.code == result) name = n.name;
  std::printf("%s 0x%08lX\n", name, static_cast<unsigned long>(result));
  return result == ERROR_SUCCESS ? 0 : 1;
}
