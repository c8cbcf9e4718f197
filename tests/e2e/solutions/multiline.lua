-- An error whose message has line breaks.
error("first line\nsecond line\r\nthird line")
