-- Collects ten found IDs slowly enough for the progress box: it is drawn in
-- the front window, and the host renders it as a progress bar.
host.window{title = "Contacts"}
host.advance(0)
QERN_External("VSKO_InitFoundSet", "10")
host.advance(200)
for i = 1, 10 do QERN_External("VSKO_SetNextFoundID", "ID" .. i) end
