/*
 * Entry point of the review tool: it silences libraries, has staged files removed on signals, runs
 * the review on real services and returns finishReview's exit status.
 */
#include "platform/posix/process.h"
#include "platform/real_services.h"
#include "results/output_files.h"
#include "review/review.h"

int main(int argc, char** argv) {
    autoframe::silenceLibraries();
    autoframe::removeStagedFilesOnSignals();
    autoframe::PosixProcess process(argc, argv);
    autoframe::RealServices services;
    return autoframe::review::finishReview(autoframe::review::runReview(process, services),
                                           process);
}
