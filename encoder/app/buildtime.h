// When the program was built: compiled anew at every build of the program.
#pragma once

const char* BuildDate();  // "Mmm dd yyyy", the day padded with a blank
const char* BuildTime();  // "hh:mm:ss"
