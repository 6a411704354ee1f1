# Writes Zelnor.cfg with 5000 SCANs nested inside each other.
depth = 5000
with open("Zelnor.cfg", "w") as f:
    f.write("LOGFILE zelnor.log\nMAINADDRESS 2:240/100\nFIDOAREA NETMAIL NETMAIL\n")
    f.write("SCAN NETMAIL\n" * depth)
    f.write("#END# SCAN\n" * depth)
