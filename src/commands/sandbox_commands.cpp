#include "commands/sandbox_commands.h"

#include "engine/sandbox.h"

namespace talvo {

SandboxReport sandbox_analyze_job(const std::string& path) {
  return sandbox_analyze_file(path);
}

}  // namespace talvo
