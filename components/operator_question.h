// A yes/no question to the operator through the window system, behind one
// function so tests can answer it. Without a window system nobody is there
// to say yes: the answer is no.
#pragma once

#include <functional>
#include <string>

// Asks the question (Windows-1250), titled with the application's title.
bool AskOperator(const std::string& questionCp1250);
// Tests answer in place of the operator (an empty function restores).
void SetOperatorAnswerForTesting(std::function<bool(const std::string& question)> answer);
