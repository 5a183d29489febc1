/*
 * A fake administrator check whose `is_admin` always returns the answer it was built with,
 * installed through `ScopedStandIn` for as long as the `ScopedAdminAnswer` exists.
 */
#include "kit/admin_answer.h"

#include <memory>

namespace talvo::test {
namespace {

class ChosenAnswer final : public platform::AdministratorTest {
 public:
  explicit ChosenAnswer(bool answer) : answer_(answer) {}
  bool is_admin() override { return answer_; }

 private:
  bool answer_;
};

}  // namespace

ScopedAdminAnswer::ScopedAdminAnswer(bool answer)
    : stand_in_(std::make_shared<ChosenAnswer>(answer)) {}

}  // namespace talvo::test
