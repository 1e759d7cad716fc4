// SPDX-License-Identifier: MIT
// The tags of one timeline, the movie's own or a sprite's: what is placed
// and removed, frame labels, frame actions and the frames' ends. Errors
// (an action block that does not assemble) are kept: the first one is
// reported by error() and makes the movie's Finish fail.
//
// Not thread-safe.
#ifndef VELLUM_TOOLS_SWF_TIMELINE_H_
#define VELLUM_TOOLS_SWF_TIMELINE_H_

#include <cstdint>
#include <string>

#include "tools/swf/action_writer.h"
#include "tools/swf/place_object.h"

namespace tools::swf {

class Timeline {
 public:
  // Any tag, with the long length form when the body needs it or `long_form`.
  Timeline& Tag(uint16_t code, const std::string& payload, bool long_form = false);

  Timeline& Place(const Placement& placement);
  Timeline& Remove(uint16_t depth);
  Timeline& FrameLabel(const std::string& name);
  Timeline& Actions(const ActionWriter& actions);  // a DoAction tag
  Timeline& ShowFrame();

  uint16_t frame_count() const { return frames_; }
  const std::string& tags() const { return tags_; }
  const std::string& error() const { return error_; }

  // Keeps the first error.
  void Fail(const std::string& error) {
    if (error_.empty()) error_ = error;
  }

 private:
  std::string tags_;
  uint16_t frames_ = 0;
  std::string error_;
};

}  // namespace tools::swf

#endif  // VELLUM_TOOLS_SWF_TIMELINE_H_
