// Stored internet passwords: the user's keyring through libsecret, asked on a
// helper thread with a time-out so that a keyring prompt nobody answers never
// hangs the program. Where no secret service answers, logins are kept in memory
// for this run only, never written anywhere in clear.
#pragma once
#include <chrono>
#include <optional>
#include <string>

namespace lt::keyring {

// The attributes a stored login is found by. An empty account in a lookup
// means any account; authType empty in a lookup means any type.
struct InternetPassword {
  std::string server;
  std::string securityDomain;
  std::string account;
  std::string path;
  int port = 0;
  std::string protocol;  // "http", "htps", "htpx", "htsx"
  std::string authType;  // "http", "httd", "ntlm", "dflt", or empty
};

struct StoredLogin {
  std::string account;
  std::string password;
};

std::optional<StoredLogin> Find(const InternetPassword& query);
// Adds the login, or replaces the password of the same account under the same attributes.
void Save(const InternetPassword& item, const std::string& password);

// How long one keyring call may take before the keyring is given up for the run.
void SetTimeout(std::chrono::milliseconds timeout);
// Keep logins in memory only (also what happens when no secret service answers).
void UseMemoryOnly(bool on);
// Whether the secret service is still in use (false after a failure or time-out).
bool UsingSecretService();
// Forgets the logins kept in memory (for tests).
void ClearMemory();

}  // namespace lt::keyring
