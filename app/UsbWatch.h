#pragma once
// The USB hub names asked for off the window's thread. The question runs on
// a thread of the watch's own, a single-threaded apartment of COM, one at a
// time; its answer is posted to the window, which takes it when the message
// comes. A question that is slow, or never ends, delays neither the window
// nor the program's end: the watch never waits for its thread, and that
// thread holds nothing of the window and ends with the program.

#include <windows.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace korvane {

class UsbWatch {
 public:
  using Query = std::function<std::vector<std::string>()>;
  // The names listed, or what the query threw.
  struct Answer {
    std::vector<std::string> names;
    std::exception_ptr failure;
  };

  UsbWatch() = default;
  UsbWatch(const UsbWatch&) = delete;
  UsbWatch& operator=(const UsbWatch&) = delete;
  // Stop().
  ~UsbWatch();

  // Runs the query on the watch's thread and posts `message` to `window`
  // once its answer has come. False, and nothing asked, while an earlier
  // question is open (its query runs or its answer waits to be taken) or
  // after Stop(). Fails with the system's reason when the thread cannot
  // start.
  bool Ask(HWND window, UINT message, Query query);
  // The answer that has come, once; it closes the question.
  std::optional<Answer> Take();
  // Whether a question is open.
  bool Open() const;
  // Posts no answer from now on and asks nothing more; a query that runs
  // is left to end by itself, and its thread with it.
  void Stop();

  // What the watch and its thread share.
  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
};

}  // namespace korvane
