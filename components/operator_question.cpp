/*
 * Puts a yes/no question to the test's answer function if one is set, otherwise to the window
 * system.
 */
#include "components/operator_question.h"

#include "components/application.h"
#include "components/window_system.h"

namespace {

std::function<bool(const std::string&)>& Override() {
    // Built on first use, so it is ready even if called during another file's static
    // initialization.
    static std::function<bool(const std::string&)> answer;
    return answer;
}

} // namespace

bool AskOperator(const std::string& questionCp1250) {
    if (Override()) return Override()(questionCp1250);
    TApplication* app = Application();
    if (app == nullptr || app->Windows() == nullptr) return false;
    return app->Windows()->Ask(app->Title(), questionCp1250);
}

void SetOperatorAnswerForTesting(std::function<bool(const std::string& question)> answer) {
    Override() = std::move(answer);
}
