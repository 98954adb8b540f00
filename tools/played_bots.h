// played_bots.h: the bots asteroids-match plays, one line each: the name that --bot takes
// and the function, defined in the bot's own folder, that makes one. The first is the
// default. played_bot.cpp reads this list twice, to declare the functions and to fill
// its table; it is included nowhere else.
PLAYED_BOT("bot", playSeedBot)  // src/, stepped as its socket loop steps it: tools/seed_bot.cpp
PLAYED_BOT("ace", playAce)       // ace/, stepped as its socket loop steps it: tools/ace_bot.cpp
