# cmake -DIN=<text> -DOUT=<file> -P dos_text.cmake
# Writes a text in DOS form: CR LF line ends. The text is written in ASCII,
# which code page 437 shows as itself; anything else (or a CR already in it)
# is refused rather than shown as the wrong glyph on DOS.
file(READ ${IN} text HEX)
if(text MATCHES "^(..)*([89a-f].|0d)")
  message(FATAL_ERROR "${IN}: only ASCII text with LF line ends can be written for DOS")
endif()
file(READ ${IN} text)
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUT} "${text}")
