# Copies etc/ into the program folder: tarvik.INI at its top, everything else under etc/.
# file(COPY) skips files whose time stamps already match, so a rebuild costs little.
file(COPY ${SRC}/ DESTINATION ${DST}/etc
     PATTERN CMakeLists.txt EXCLUDE
     PATTERN tarvik.INI EXCLUDE)
file(COPY ${SRC}/tarvik.INI DESTINATION ${DST})
