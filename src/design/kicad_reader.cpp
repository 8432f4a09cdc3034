// placeholder: built in a later step
