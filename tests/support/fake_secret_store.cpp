/*
 * Keeps secrets in a map and imitates the ways a real keyring can go wrong: a chosen operation
 * fails, the store is locked, or a change hangs on an unlock prompt. One mutex guards all this
 * state, and the test's threads and the code under test meet on one condition variable. A test
 * sets prompt(), starts a write or remove on another thread, calls wait_for_prompt() to know that
 * it hangs, and then either answers or requests a stop.
 */
#include "support/fake_secret_store.h"

namespace corvell::testing {

// The line feed keeps the two parts apart: without it, "ab" with "c" and "a" with "bc" would share
// one key.
std::string FakeSecretStore::key_of(const platform::SecretName& name) {
  return name.service + "\n" + name.user;
}

void FakeSecretStore::fail(Operation operation, std::string description) {
  std::lock_guard lock(mutex_);
  // There is one slot, so a second call replaces the earlier failure, even when that was for
  // another operation.
  failure_.emplace(operation, std::move(description));
}

// Takes no lock itself: callers already hold the mutex, which is not recursive.
std::optional<std::string> FakeSecretStore::failure_of(Operation operation) const {
  if (!failure_ || failure_->first != operation) return std::nullopt;
  return failure_->second;
}

void FakeSecretStore::lock() {
  std::lock_guard lock(mutex_);
  locked_ = true;
}

void FakeSecretStore::put(const platform::SecretName& name, const std::string& bytes) {
  std::lock_guard lock(mutex_);
  items_[key_of(name)] = bytes;
}

std::optional<std::string> FakeSecretStore::get(const platform::SecretName& name) const {
  std::lock_guard lock(mutex_);
  const auto item = items_.find(key_of(name));
  if (item == items_.end()) return std::nullopt;
  return item->second;
}

std::expected<void, std::string> FakeSecretStore::connect() {
  std::lock_guard lock(mutex_);
  if (auto failure = failure_of(Operation::connect)) return std::unexpected(*failure);
  return {};
}

std::expected<std::optional<SecretText>, std::string> FakeSecretStore::read(
    const platform::SecretName& name) {
  std::lock_guard lock(mutex_);
  // A set failure wins over the locked state, so its description is what the caller gets.
  if (auto failure = failure_of(Operation::read)) return std::unexpected(*failure);
  if (locked_) return std::unexpected(std::string("the unlock prompt was not answered"));
  const auto item = items_.find(key_of(name));
  if (item == items_.end()) return std::optional<SecretText>();
  return std::optional<SecretText>(SecretText(item->second));
}

std::expected<platform::SecretPresence, std::string> FakeSecretStore::presence(
    const platform::SecretName& name) {
  std::lock_guard lock(mutex_);
  // An item that is not there counts as absent even in a locked store.
  if (!items_.contains(key_of(name))) return platform::SecretPresence::absent;
  return locked_ ? platform::SecretPresence::locked : platform::SecretPresence::readable;
}

void FakeSecretStore::prompt(bool stores_anyway) {
  std::lock_guard lock(mutex_);
  prompting_ = true;
  stores_anyway_ = stores_anyway;
}

void FakeSecretStore::wait_for_prompt() {
  std::unique_lock lock(mutex_);
  // The predicate is checked before sleeping, so a call that reached the prompt earlier is not
  // missed.
  changed_.wait(lock, [this] { return waiting_; });
}

void FakeSecretStore::answer_prompt() {
  {
    std::lock_guard lock(mutex_);
    prompting_ = false;
  }
  changed_.notify_all();
}

bool FakeSecretStore::through_prompt(std::unique_lock<std::mutex>& lock,
                                     const std::stop_token& stop) {
  if (!prompting_) return true;
  // Set under the mutex, which the wait below releases; that lets wait_for_prompt() and
  // answer_prompt() get in while this call hangs.
  waiting_ = true;
  changed_.notify_all();
  // Yields the predicate's last value, so a stop that arrives once the prompt is answered still
  // counts as answered.
  const bool answered = changed_.wait(lock, stop, [this] { return !prompting_; });
  waiting_ = false;
  return answered;
}

constexpr char kDismissed[] = "the prompt was dismissed";

std::expected<void, std::string> FakeSecretStore::write(const platform::SecretName& name,
                                                        const SecretText& secret, std::string_view,
                                                        std::stop_token stop) {
  std::unique_lock lock(mutex_);
  if (auto failure = failure_of(Operation::write)) return std::unexpected(*failure);
  if (!through_prompt(lock, stop)) {
    if (stores_anyway_) items_[key_of(name)] = std::string(secret.view());
    return std::unexpected(std::string(kDismissed));
  }
  items_[key_of(name)] = std::string(secret.view());
  return {};
}

std::expected<void, std::string> FakeSecretStore::remove(const platform::SecretName& name,
                                                         std::stop_token stop) {
  std::unique_lock lock(mutex_);
  if (auto failure = failure_of(Operation::remove)) return std::unexpected(*failure);
  if (!through_prompt(lock, stop)) {
    if (stores_anyway_) items_.erase(key_of(name));
    return std::unexpected(std::string(kDismissed));
  }
  items_.erase(key_of(name));
  return {};
}

}  // namespace corvell::testing
