#include "UsbWatch.h"

#include <condition_variable>
#include <mutex>
#include <utility>

#include "korvane/catalogue.h"
#include "korvane/error.h"
#include "kwin/barrier.h"
#include "kwin/dispatch.h"
#include "kwin/handle.h"
#include "kwin/text.h"

namespace korvane {

// What the window's thread and the watch's thread share, under the lock.
struct UsbWatch::Shared {
  std::mutex lock;
  kwin::Handle wake;  // set for a query and for the stop
  HWND window = nullptr;
  UINT message = 0;
  Query query;  // asked and not yet taken by the thread
  bool running = false;
  std::optional<Answer> answer;
  bool stopped = false;
};

namespace {

// Waits for the wake, handling meanwhile what is sent or posted to the
// thread, as a thread of a single-threaded apartment must. False when the
// wait failed.
bool WaitHandlingMessages(HANDLE wake) {
  for (;;) {
    DWORD woke = MsgWaitForMultipleObjects(1, &wake, FALSE, INFINITE, QS_ALLINPUT);
    if (woke == WAIT_OBJECT_0) return true;
    if (woke != WAIT_OBJECT_0 + 1) return false;
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  }
}

// The watch's thread: runs each query asked until the watch stops.
void Serve(UsbWatch::Shared& shared) {
  std::optional<kwin::ComApartment> apartment;
  std::exception_ptr noApartment;
  try {
    apartment.emplace();
  } catch (...) {
    noApartment = std::current_exception();
  }
  for (;;) {
    if (!WaitHandlingMessages(shared.wake.get())) return;
    UsbWatch::Query query;
    {
      std::lock_guard<std::mutex> held(shared.lock);
      if (shared.stopped) return;
      if (!shared.query) continue;
      query = std::exchange(shared.query, nullptr);
    }
    UsbWatch::Answer answer;
    try {
      if (noApartment) std::rethrow_exception(noApartment);
      answer.names = query();
    } catch (...) {
      answer.failure = std::current_exception();
    }
    // What the query holds goes before its answer is told.
    query = nullptr;
    std::lock_guard<std::mutex> held(shared.lock);
    if (shared.stopped) return;
    shared.running = false;
    shared.answer = std::move(answer);
    PostMessageW(shared.window, shared.message, 0, 0);
  }
}

DWORD WINAPI WatchThread(void* parameter) {
  return kwin::CallbackBarrier(
      [&] {
        std::unique_ptr<std::shared_ptr<UsbWatch::Shared>> shared(
            static_cast<std::shared_ptr<UsbWatch::Shared>*>(parameter));
        Serve(**shared);
        return DWORD{0};
      },
      DWORD{1});
}

}  // namespace

UsbWatch::~UsbWatch() { Stop(); }

bool UsbWatch::Ask(HWND window, UINT message, Query query) {
  if (!shared_) {
    kwin::Handle wake(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    if (!wake) {
      DWORD error = GetLastError();
      throw Error(Say(TextId::ErrorUsbWatchThread, kwin::SystemErrorText(error)));
    }
    auto shared = std::make_shared<Shared>();
    shared->wake = std::move(wake);
    auto handed = std::make_unique<std::shared_ptr<Shared>>(shared);
    kwin::Handle thread(CreateThread(nullptr, 0, WatchThread, handed.get(), 0, nullptr));
    if (!thread) {
      DWORD error = GetLastError();
      throw Error(Say(TextId::ErrorUsbWatchThread, kwin::SystemErrorText(error)));
    }
    handed.release();  // the thread's now
    shared_ = std::move(shared);
  }
  std::lock_guard<std::mutex> held(shared_->lock);
  if (shared_->stopped || shared_->running || shared_->answer) return false;
  shared_->window = window;
  shared_->message = message;
  shared_->query = std::move(query);
  shared_->running = true;
  SetEvent(shared_->wake.get());
  return true;
}

std::optional<UsbWatch::Answer> UsbWatch::Take() {
  if (!shared_) return std::nullopt;
  std::lock_guard<std::mutex> held(shared_->lock);
  return std::exchange(shared_->answer, std::nullopt);
}

bool UsbWatch::Open() const {
  if (!shared_) return false;
  std::lock_guard<std::mutex> held(shared_->lock);
  return shared_->running || shared_->answer;
}

void UsbWatch::Stop() {
  if (!shared_) return;
  std::lock_guard<std::mutex> held(shared_->lock);
  shared_->stopped = true;
  shared_->window = nullptr;
  shared_->query = nullptr;
  SetEvent(shared_->wake.get());
}

}  // namespace korvane
