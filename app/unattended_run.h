// Where the unattended run stands and what it told the dispatcher. Its end
// is a phase: it begins once, whichever wait the session's end reaches it
// from, and once the result line is written nothing changes what it says.
// The transaction itself (its request, answer and reversal) is a
// `Transaction`, the same object the window uses.
#pragma once

#include <string>
#include <utility>

#include "shared/dispatcher_message.h"
#include "system/payment_result.h"

enum class RunPhase {
    Running,   // the request goes out and its final answer is awaited
    Finishing, // the outcome told; an approval that must not stand may be reversed
    Ended,     // the result line written: the exit status and reason are final
};

class UnattendedRun {
public:
    explicit UnattendedRun(double timeoutSeconds = 0.0) : timeoutSeconds_(timeoutSeconds) {}

    RunPhase Phase() const { return phase_; }
    // How long the request, and a reversal after it, wait for a final answer.
    double TimeoutSeconds() const { return timeoutSeconds_; }

    // Running to Finishing; false once the end has begun.
    bool BeginFinish() {
        if (phase_ != RunPhase::Running) return false;
        phase_ = RunPhase::Finishing;
        return true;
    }
    // What was posted to the dispatcher and how it reached it.
    void Told(const PaymentResultParams& posted, ResultDelivery delivery) {
        posted_ = posted;
        delivery_ = std::move(delivery);
    }
    const PaymentResultParams& Posted() const { return posted_; }
    const ResultDelivery& Delivery() const { return delivery_; }
    bool ToldSuccess() const { return posted_.wParam == kPaymentSucceeded.wParam; }

    // The reason as far as it is settled, for an end that comes in the
    // middle of a reversal.
    void Settled(std::string reason) { reason_ = std::move(reason); }
    const std::string& Reason() const { return reason_; }

    // The result: once. False when the run had ended already.
    bool End(int exitStatus, std::string reason) {
        if (phase_ == RunPhase::Ended) return false;
        phase_ = RunPhase::Ended;
        exitStatus_ = exitStatus;
        reason_ = std::move(reason);
        return true;
    }
    int ExitStatus() const { return exitStatus_; }

private:
    RunPhase phase_ = RunPhase::Running;
    double timeoutSeconds_ = 0.0;
    PaymentResultParams posted_ = kPaymentFailed;
    ResultDelivery delivery_;
    std::string reason_;
    int exitStatus_ = 0;
};
