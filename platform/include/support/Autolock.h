// Holds a lock for the length of a scope: locks in the constructor, unlocks in
// the destructor when the lock was had. Works on a YLocker, a looper, or any
// object with `bool Lock()` and `void Unlock()`; IsLocked() tells whether the
// lock was had (a null object, or a Lock() that fails, leaves it unlocked).
#pragma once

class YAutolock
{
public:
	template <class Lockable>
	explicit YAutolock(Lockable* object)
	    : fObject(object), fUnlock(&UnlockObject<Lockable>),
	      fLocked(object != nullptr && object->Lock())
	{
	}
	template <class Lockable> explicit YAutolock(Lockable& object) : YAutolock(&object) {}
	~YAutolock() { Unlock(); }
	YAutolock(const YAutolock&) = delete;
	YAutolock& operator=(const YAutolock&) = delete;

	bool IsLocked() const { return fLocked; }
	// Gives the lock back before the scope ends.
	void Unlock()
	{
		if (fLocked)
			fUnlock(fObject);
		fLocked = false;
	}

private:
	template <class Lockable> static void UnlockObject(void* object)
	{
		static_cast<Lockable*>(object)->Unlock();
	}

	void* fObject;
	void (*fUnlock)(void*);
	bool fLocked;
};
