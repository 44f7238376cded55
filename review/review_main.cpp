/*
 * Entry point of autoframe-review: quiets the libraries, has staged output files removed on
 * signals, then runs the review on the real process and services and returns its exit status.
 */
#include "platform/posix/output_files.h"
#include "platform/posix/posix_process.h"
#include "platform/real_services.h"
#include "review/review.h"

int main(int argc, char** argv) {
    autoframe::silenceLibraries();
    autoframe::removeStagedFilesOnSignals();
    autoframe::PosixProcess process(argc, argv);
    autoframe::RealServices services;
    return autoframe::review::finishReview(autoframe::review::runReview(process, services),
                                           process);
}
