// The compiled game: its functions and linked data are added here as they are built.
