"""Renames the index files to upper case, as another program keeps them."""
import os

os.rename("nl/nodeidx.zln", "nl/NODEIDX.ZLN")
os.rename("nl/nodeinc.zln", "nl/NODEINC.ZLN")
