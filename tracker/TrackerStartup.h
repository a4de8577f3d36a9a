// Start-up steps of the tracker process outside the application object.
#pragma once

// Raises the soft limit of open descriptors to the hard limit (best effort).
void RaiseOpenFileLimit();
// Blocks of 128 KiB and more are mapped alone and returned when freed.
void FixLargeBlockPolicy();
// The tracker main: transport start-up, then the application object built,
// started, run and destroyed, with an escaping error shown and ending it.
void TrackerMain();
